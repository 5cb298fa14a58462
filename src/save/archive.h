#pragma once
// Tagged records: values written under small integer field ids with an index of where
// each field starts, so a reader finds fields by id and leaves a value unchanged when
// its field is absent. Records may gain or lose fields between versions.
//
// Body of a record: int32 N, N pairs (int32 id, int32 offset from the body's start) in
// ascending id, then the values in the order written. Encodings: bool/byte/char 1 byte;
// 32-bit integers and enums 4 bytes; string int32 length + bytes; pair first, second;
// vector/list/deque/set int32 count + elements; map int32 count + (key, value) in key
// order; nested record (ISerializable, or a value handled by a serialiser extension)
// int32 length + a complete body. All integers little-endian. Elements inside
// containers are written with id 0, so only top-level fields are indexed.
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "save/binary_stream.h"

namespace corvane {

class CArchive;

// A class that writes and reads its own record.
class ISerializable {
public:
    virtual ~ISerializable() = default;
    virtual void serialize(CArchive& ar) const = 0;
    virtual void deserialize(CArchive& ar) = 0;
};

// A reference to an object together with its type, for serialiser extensions.
class CValueRef {
public:
    template <class T>
    explicit CValueRef(T& value)
        : m_ptr(const_cast<void*>(static_cast<const void*>(&value))), m_type(&typeid(T)) {}

    // The object when it is a T, else null. Values being written are only read.
    template <class T>
    T* get() const {
        return *m_type == typeid(T) ? static_cast<T*>(m_ptr) : nullptr;
    }
    const std::type_info& type() const { return *m_type; }

private:
    void* m_ptr;
    const std::type_info* m_type;
};

// Writes and reads values of kinds the archive does not know. Each returns true when it
// handled the value (not a failure flag); the first extension that handles a value wins.
class ISerializerExtension {
public:
    virtual ~ISerializerExtension() = default;
    virtual bool write(CArchive& ar, const CValueRef& value) = 0;
    virtual bool read(CArchive& ar, const CValueRef& value) = 0;
};

// The process-wide list of extensions, in registration order.
void add_serializer_extension(std::shared_ptr<ISerializerExtension> extension);
void remove_serializer_extension(const ISerializerExtension* extension);
const std::vector<std::shared_ptr<ISerializerExtension>>& serializer_extensions();

// Specialise to true for a type whose values go through the extensions (as nested
// records) wherever they appear, including inside containers.
template <class T>
struct TSerializedByExtension : std::false_type {};

namespace archive_detail {
template <class T> struct TIsPair : std::false_type {};
template <class A, class B> struct TIsPair<std::pair<A, B>> : std::true_type {};
template <class T> struct TIsSequence : std::false_type {};
template <class T, class A> struct TIsSequence<std::vector<T, A>> : std::true_type {};
template <class T, class A> struct TIsSequence<std::list<T, A>> : std::true_type {};
template <class T, class A> struct TIsSequence<std::deque<T, A>> : std::true_type {};
template <class T, class C, class A> struct TIsSequence<std::set<T, C, A>> : std::true_type {};
template <class T, class C, class A> struct TIsSequence<std::multiset<T, C, A>> : std::true_type {};
template <class T> struct TIsMap : std::false_type {};
template <class K, class V, class C, class A> struct TIsMap<std::map<K, V, C, A>> : std::true_type {};
template <class T> struct TIsSharedPtr : std::false_type {};
template <class T> struct TIsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T> struct TIsByteVector : std::false_type {};
template <class T, class A>
struct TIsByteVector<std::vector<T, A>>
    : std::bool_constant<(std::is_integral_v<T> && sizeof(T) == 1 && !std::is_same_v<T, bool>)> {};
template <class T>
inline constexpr bool kScalar1 = (std::is_integral_v<T> || std::is_enum_v<T>) && sizeof(T) == 1;
template <class T>
inline constexpr bool kScalar4 = (std::is_integral_v<T> || std::is_enum_v<T>) && sizeof(T) == 4;
template <class> inline constexpr bool kUnsupported = false;
} // namespace archive_detail

class CArchive {
public:
    // `indexed` is false only for the archive that writes an index itself.
    explicit CArchive(bool indexed = true) : m_indexed(indexed) {}
    // Records nested deeper than this are not read: a hostile body cannot make a reader
    // recurse without end, whatever the types it reads.
    static constexpr int kMaxNesting = 64;
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool indexed() const { return m_indexed; }
    CBinaryStream& stream() { return m_stream; }
    const std::map<int, int>& field_index() const { return m_index; }

    // ---- writing ----
    // Appends `value` under field `id` (0: not indexed). A second write under the same
    // id moves the index entry to the later value.
    template <class T>
    void write(int id, const T& value) {
        mark(id);
        put(value);
    }
    void write(int id, const char* text) { write(id, std::string_view(text)); }
    void write(int id, std::string_view text) {
        mark(id);
        put_string(text);
    }
    // Writes `value` through the serialiser extensions, whatever its type.
    template <class T>
    void write_extension(int id, const T& value) {
        mark(id);
        put_extension(CValueRef(value));
    }
    // Places the index in front and returns the body (null only for an empty unindexed
    // archive). The archive is empty afterwards and can write the next record.
    CMemoryPtr finish();
    std::string finish_string();
    void clear();

    // ---- reading ----
    // Reads the body (a part of `block`, or all of it) and, if indexed, its field index.
    void open(CConstMemoryPtr block);
    void open(CConstMemoryPtr block, size_t offset, size_t size);
    void open(const void* data, size_t size); // copies the bytes
    bool has(int id) const { return m_index.count(id) != 0; }
    // Reads field `id` into `value`; true when the field is absent or its bytes are cut
    // short. An absent field leaves `value` (even a container) unchanged.
    template <class T>
    [[nodiscard]] bool read(int id, T& value) {
        if (locate(id)) return true;
        return get(value);
    }
    // Positions the reader at field `id` for raw reads (get, get_count); true when the
    // field is absent.
    [[nodiscard]] bool seek(int id) { return locate(id); }
    template <class T>
    [[nodiscard]] bool read_extension(int id, T& value) {
        if (locate(id)) return true;
        return get_extension(CValueRef(value));
    }

    // ---- raw values at the current position (for custom encodings) ----
    template <class T>
    void put(const T& value);
    // True on failure; a container is cleared first and keeps the elements read whole.
    template <class T>
    [[nodiscard]] bool get(T& value);

    void put_u8(uint8_t v) { m_stream.append(&v, 1); }
    void put_u32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        m_stream.append(b, 4);
    }
    void put_string(std::string_view s) {
        put_u32(static_cast<uint32_t>(s.size()));
        m_stream.append(s.data(), s.size());
    }
    [[nodiscard]] bool get_u8(uint8_t& v) { return m_stream.read(&v, 1); }
    [[nodiscard]] bool get_u32(uint32_t& v) {
        uint8_t b[4];
        if (m_stream.read(b, 4)) return true;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return false;
    }
    // A count or length: negative or more than the bytes left (each element takes at
    // least one byte) fails, so a forged count cannot make a reader loop or allocate.
    [[nodiscard]] bool get_count(size_t& n) {
        uint32_t v;
        if (get_u32(v) || v > 0x7FFFFFFFu || v > m_stream.remaining()) return true;
        n = v;
        return false;
    }

private:
    void mark(int id) {
        if (m_indexed && id != 0) m_index[id] = static_cast<int>(m_stream.written_size());
    }
    [[nodiscard]] bool locate(int id);
    CArchive& nested();
    void put_record(const ISerializable& obj);
    [[nodiscard]] bool get_record(ISerializable& obj);
    void put_extension(const CValueRef& value);
    [[nodiscard]] bool get_extension(const CValueRef& value);
    // Reads a nested body's length and opens the nested archive over it.
    [[nodiscard]] bool open_nested();

    CBinaryStream m_stream;
    bool m_indexed;
    std::unique_ptr<CArchive> m_nested; // made on first use, reused afterwards
    std::map<int, int> m_index;
    int m_depth = 0; // how deep inside the outermost record this archive reads
};

template <class T>
void CArchive::put(const T& value) {
    using namespace archive_detail;
    if constexpr (TSerializedByExtension<T>::value) {
        put_extension(CValueRef(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        put_u8(value ? 1 : 0);
    } else if constexpr (kScalar1<T>) {
        put_u8(static_cast<uint8_t>(value));
    } else if constexpr (kScalar4<T>) {
        put_u32(static_cast<uint32_t>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        put_string(value);
    } else if constexpr (TIsPair<T>::value) {
        put(value.first);
        put(value.second);
    } else if constexpr (TIsByteVector<T>::value) {
        put_u32(static_cast<uint32_t>(value.size()));
        m_stream.append(value.data(), value.size());
    } else if constexpr (TIsSequence<T>::value) {
        put_u32(static_cast<uint32_t>(value.size()));
        for (const auto& e : value) put(static_cast<const typename T::value_type&>(e));
    } else if constexpr (TIsMap<T>::value) {
        put_u32(static_cast<uint32_t>(value.size()));
        for (const auto& [k, v] : value) {
            put(k);
            put(v);
        }
    } else if constexpr (std::is_base_of_v<ISerializable, T>) {
        put_record(value);
    } else if constexpr (TIsSharedPtr<T>::value) {
        static_assert(std::is_base_of_v<ISerializable, typename T::element_type>,
                      "shared pointers are written only to serialisable records");
        if (value) {
            put_record(*value);
        } else {
            put_u32(4); // an empty record
            put_u32(0);
        }
    } else {
        static_assert(kUnsupported<T>, "no archive encoding for this type");
    }
}

template <class T>
bool CArchive::get(T& value) {
    using namespace archive_detail;
    if constexpr (TSerializedByExtension<T>::value) {
        return get_extension(CValueRef(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        uint8_t b;
        if (get_u8(b)) return true;
        value = b != 0;
        return false;
    } else if constexpr (kScalar1<T>) {
        uint8_t b;
        if (get_u8(b)) return true;
        value = static_cast<T>(b);
        return false;
    } else if constexpr (kScalar4<T>) {
        uint32_t v;
        if (get_u32(v)) return true;
        value = static_cast<T>(v);
        return false;
    } else if constexpr (std::is_same_v<T, std::string>) {
        size_t n;
        if (get_count(n)) return true;
        value.assign(reinterpret_cast<const char*>(m_stream.read_pointer()), n);
        m_stream.seek(m_stream.position() + static_cast<int64_t>(n));
        return false;
    } else if constexpr (TIsPair<T>::value) {
        return get(value.first) || get(value.second);
    } else if constexpr (TIsByteVector<T>::value) {
        value.clear();
        size_t n;
        if (get_count(n)) return true;
        value.resize(n);
        return m_stream.read(value.data(), n);
    } else if constexpr (TIsSequence<T>::value) {
        value.clear();
        size_t n;
        if (get_count(n)) return true;
        for (size_t i = 0; i < n; ++i) {
            typename T::value_type e{};
            if (get(e)) return true;
            value.insert(value.end(), std::move(e));
        }
        return false;
    } else if constexpr (TIsMap<T>::value) {
        value.clear();
        size_t n;
        if (get_count(n)) return true;
        for (size_t i = 0; i < n; ++i) {
            typename T::key_type k{};
            typename T::mapped_type v{};
            if (get(k) || get(v)) return true;
            value.insert_or_assign(value.end(), std::move(k), std::move(v));
        }
        return false;
    } else if constexpr (std::is_base_of_v<ISerializable, T>) {
        return get_record(value);
    } else if constexpr (TIsSharedPtr<T>::value) {
        using E = typename T::element_type;
        static_assert(std::is_base_of_v<ISerializable, E>,
                      "shared pointers are read only into serialisable records");
        if (!value) {
            if constexpr (std::is_default_constructible_v<E> && !std::is_abstract_v<E>) {
                auto made = std::make_shared<E>();
                if (get_record(*made)) return true;
                value = std::move(made);
                return false;
            } else {
                return true; // nothing to read into
            }
        }
        return get_record(*value);
    } else {
        static_assert(kUnsupported<T>, "no archive encoding for this type");
        return true;
    }
}

} // namespace corvane
