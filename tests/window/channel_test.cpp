// The channel between the computation thread and the toolkit thread: order,
// one wake-up per batch, the pause hand-off, the hold and the end of a run.
#include "platform/window/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform::window {
namespace {

struct ChannelTest : ::testing::Test {
  static void count_wake(void* counter) { ++*static_cast<std::atomic<int>*>(counter); }
  void SetUp() override { channel.connect(count_wake, &wakes); }

  Channel channel;
  std::atomic<int> wakes{0};
};

TEST_F(ChannelTest, LinesArriveInOrderWithOneWakePerBatch) {
  channel.put_line("first");
  channel.put_line("");
  channel.put_line(" third ");
  EXPECT_EQ(wakes, 1);
  Batch batch = channel.take();
  EXPECT_EQ(batch.text, "first\n\n third \n");
  EXPECT_FALSE(batch.input_wanted);
  EXPECT_FALSE(batch.finished);

  EXPECT_EQ(channel.take().text, "");  // nothing twice
  channel.put_line("next batch");
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(channel.take().text, "next batch\n");
}

TEST_F(ChannelTest, PauseShowsItsMessageThenWaitsForTheTypedLine) {
  std::string answered;
  std::thread run([&] {
    channel.put_dialogue_line("stepsize not significant in stiff");
    answered = channel.wait_for_answer();
  });
  Batch batch;
  while (!batch.input_wanted) {
    Batch more = channel.take();
    batch.text += more.text;
    batch.input_wanted = more.input_wanted;
    std::this_thread::yield();
  }
  EXPECT_EQ(batch.text, "stepsize not significant in stiff\n");
  channel.answer("touch made");
  run.join();
  EXPECT_EQ(answered, "touch made");
}

TEST_F(ChannelTest, HeldRunWaitsAtItsNextScreenLine) {
  channel.hold(true);
  std::atomic<bool> written{false};
  std::thread run([&] {
    channel.put_dialogue_line("a pause message is never held");
    channel.put_line("held line");
    written = true;
  });
  while (channel.take().text.empty()) std::this_thread::yield();
  // Give a wrongly unheld line every chance to arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(written);
  EXPECT_EQ(channel.take().text, "");

  channel.hold(false);
  run.join();
  EXPECT_EQ(channel.take().text, "held line\n");
}

TEST_F(ChannelTest, EndOfRunFollowsTheTextWithStatusAndReport) {
  channel.put_line("last line");
  channel.finish(1, "I/O error on unit 4: cannot create or empty /x/difdat.txt: Is a directory");
  EXPECT_EQ(wakes, 1);
  const Batch batch = channel.take();
  EXPECT_EQ(batch.text, "last line\n");
  ASSERT_TRUE(batch.finished);
  EXPECT_EQ(*batch.finished, 1);
  ASSERT_TRUE(batch.failure);
  EXPECT_NE(batch.failure->find("unit 4"), std::string::npos);
  EXPECT_FALSE(channel.take().finished);  // told once
}

}  // namespace
}  // namespace platform::window
