#pragma once
// Makers of file objects, handed to the loaders of images, sounds and fonts so that they
// open every game file the same way.
#include <memory>

#include "fs/file.h"
#include "fs/pack_file.h"

namespace corvane {

class CFileFactory {
public:
    virtual ~CFileFactory() = default;
    // A new plain file object.
    virtual std::shared_ptr<CFile> create() const { return std::make_shared<CFile>(); }
};

class CCorvanePackFileFactory : public CFileFactory {
public:
    // A new game-data file object (loose files and pack entries).
    std::shared_ptr<CFile> create() const override { return std::make_shared<CCorvanePackFile>(); }
};

} // namespace corvane
