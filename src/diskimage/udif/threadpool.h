#pragma once

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

// A fixed set of worker threads running submitted jobs in submission order.
namespace diskimage::udif {

class ThreadPool {
public:
  explicit ThreadPool(unsigned threads); // 0: one per core
  ~ThreadPool();
  ThreadPool(const ThreadPool &) = delete;
  ThreadPool &operator=(const ThreadPool &) = delete;

  size_t size() const { return mWorkers.size(); }

  template <typename F> auto submit(F job) -> std::future<decltype(job())> {
    using Result = decltype(job());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
    std::future<Result> result = task->get_future();
    {
      std::lock_guard lock(mMutex);
      mJobs.push([task] { (*task)(); });
    }
    mWake.notify_one();
    return result;
  }

  // No job follows: each thread ends once the queue is empty, while the caller goes on.
  void close();

private:
  void run();
  std::vector<std::thread> mWorkers;
  std::queue<std::function<void()>> mJobs;
  std::mutex mMutex;
  std::condition_variable mWake;
  bool mStopping = false;
};

} // namespace diskimage::udif
