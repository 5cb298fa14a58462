#pragma once
// The main-thread task queue: other threads (the audio device, network, video decoding)
// never touch engine state; they post a task here, and the engine runs every posted task
// at one fixed point of its frame step, on the main thread.
#include <functional>
#include <mutex>
#include <vector>

namespace corvane {

class CTaskQueue {
public:
    using Task = std::function<void()>;

    // Any thread.
    void post(Task task) {
        if (!task) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    // Main thread: runs the tasks posted so far, in order; tasks they post wait for the
    // next drain. Returns how many ran.
    size_t drain() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_tasks.empty()) return 0;
            m_running.swap(m_tasks);
        }
        const size_t n = m_running.size();
        for (auto& task : m_running) task();
        m_running.clear();
        return n;
    }

    // Any thread: nothing is waiting to run.
    bool empty() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tasks.empty();
    }

private:
    std::mutex m_mutex;
    std::vector<Task> m_tasks;    // guarded by m_mutex
    std::vector<Task> m_running;  // main thread only
};

} // namespace corvane
