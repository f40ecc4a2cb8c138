// A thread that decodes files for the main thread, one job at a time, so that a picture or a
// sound prepared ahead never holds the main thread for the whole of its decoding. Where there are
// no threads (the browser build) a job runs at once on the caller's thread: the caller's code is
// the same either way.
#pragma once
#include <SDL_thread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define ROVNODUKH_NO_THREADS 1
#endif

namespace plat {

class DecodeWorker {
public:
    DecodeWorker() = default;
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;
    // Jobs not yet started are dropped (their futures report a broken promise); the running one
    // is waited for, so nothing it touches goes away under it.
    ~DecodeWorker() {
#ifndef ROVNODUKH_NO_THREADS
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
            jobs_.clear();
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
#endif
    }

    template <class T>
    std::future<T> submit(std::function<T()> job) {
        auto task = std::make_shared<std::packaged_task<T()>>(std::move(job));
        std::future<T> f = task->get_future();
#ifdef ROVNODUKH_NO_THREADS
        (*task)();
#else
        {
            std::lock_guard<std::mutex> l(m_);
            jobs_.push_back([task] { (*task)(); });
            // Started on the first job: a run that never prepares anything has no thread.
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        cv_.notify_one();
#endif
        return f;
    }

private:
#ifndef ROVNODUKH_NO_THREADS
    void run() {
        // SDL keeps an error text for each thread that set one (a file that would not decode);
        // it frees it only for threads it started itself.
        struct ErrorTextFreed {
            ~ErrorTextFreed() { SDL_TLSCleanup(); }
        } freed;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> l(m_);
                cv_.wait(l, [this] { return stop_ || !jobs_.empty(); });
                if (stop_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
#endif
};

template <class T>
bool isReady(const std::future<T>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace plat
