#include "platform/window/channel.hpp"

#include <utility>

namespace platform::window {

bool Channel::mark_waiting_locked() {
  if (woken_) return false;
  woken_ = true;
  return true;
}

void Channel::put_line(std::string_view line) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !held_; });
  text_.append(line);
  text_ += '\n';
  const bool wake = mark_waiting_locked();
  lock.unlock();
  if (wake) notify_(context_);
}

void Channel::put_dialogue_line(std::string_view line) {
  std::unique_lock lock(mutex_);
  text_.append(line);
  text_ += '\n';
  const bool wake = mark_waiting_locked();
  lock.unlock();
  if (wake) notify_(context_);
}

std::string Channel::wait_for_answer() {
  std::unique_lock lock(mutex_);
  answer_.reset();
  input_wanted_ = true;
  const bool wake = mark_waiting_locked();
  if (wake) {
    lock.unlock();
    notify_(context_);
    lock.lock();
  }
  changed_.wait(lock, [this] { return answer_.has_value(); });
  std::string line = std::move(*answer_);
  answer_.reset();
  return line;
}

void Channel::finish(int status, std::optional<std::string> failure) {
  std::unique_lock lock(mutex_);
  finished_ = status;
  failure_ = std::move(failure);
  const bool wake = mark_waiting_locked();
  lock.unlock();
  if (wake) notify_(context_);
}

Batch Channel::take() {
  std::lock_guard lock(mutex_);
  Batch batch;
  batch.text.swap(text_);
  batch.input_wanted = std::exchange(input_wanted_, false);
  batch.finished = std::exchange(finished_, std::nullopt);
  batch.failure = std::exchange(failure_, std::nullopt);
  woken_ = false;
  return batch;
}

void Channel::answer(std::string line) {
  {
    std::lock_guard lock(mutex_);
    answer_ = std::move(line);
  }
  changed_.notify_all();
}

void Channel::hold(bool on) {
  {
    std::lock_guard lock(mutex_);
    held_ = on;
  }
  changed_.notify_all();
}

}  // namespace platform::window
