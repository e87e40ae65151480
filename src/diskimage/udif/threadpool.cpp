#include "diskimage/udif/threadpool.h"

namespace diskimage::udif {

ThreadPool::ThreadPool(unsigned threads) {
  if (threads == 0)
    threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < threads; ++i)
    mWorkers.emplace_back([this] { run(); });
}

ThreadPool::~ThreadPool() {
  close();
  for (std::thread &worker : mWorkers)
    worker.join();
}

void ThreadPool::close() {
  {
    std::lock_guard lock(mMutex);
    mStopping = true;
  }
  mWake.notify_all();
}

void ThreadPool::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mMutex);
      mWake.wait(lock, [this] { return mStopping || !mJobs.empty(); });
      if (mJobs.empty())
        return;
      job = std::move(mJobs.front());
      mJobs.pop();
    }
    job();
  }
}

} // namespace diskimage::udif
