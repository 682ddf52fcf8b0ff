// The framed messages of the engine's channels: fields read back as written, and every way a
// peer can send too much or too little ending as a damaged or closed channel.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/channel/frames.h"

namespace wyx::channel {
namespace {

// Kinds of messages as a channel's users give them.
constexpr char kProgress = 'P', kResult = 'R', kStop = 'S';

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  // Raw bytes from the writing end, then that end closed.
  void SendRaw(char kind, std::uint32_t announced, const std::string& body) {
    std::string raw(1, kind);
    raw.append(reinterpret_cast<const char*>(&announced), sizeof announced);
    raw += body;
    ASSERT_EQ(::write(fds_[1], raw.data(), raw.size()), ssize_t(raw.size()));
    CloseWriter();
  }
  void CloseWriter() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(ChannelTest, FieldsComeBackAsWritten) {
  const std::string text("with\0nul, \"quotes\"", 18);
  ASSERT_TRUE(SendMessage(fds_[1], kProgress, PayloadWriter().Int32(-7).Text(text).Text("").Bytes()));
  Message m;
  ASSERT_EQ(ReadMessage(fds_[0], m), ReadStatus::Ok);
  EXPECT_EQ(m.kind, kProgress);
  PayloadReader in(m.payload);
  std::int32_t number = 0;
  std::string a, b = "stale";
  ASSERT_TRUE(in.Int32(number) && in.Text(a) && in.Text(b));
  EXPECT_EQ(number, -7);
  EXPECT_EQ(a, text);
  EXPECT_EQ(b, "");
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(in.Int32(number));  // nothing past the end
}

TEST_F(ChannelTest, APayloadWhoseTextsDoNotFitIsRefused) {
  const struct {
    const char* what;
    std::string payload;
  } cases[] = {
      {"a length past the payload", PayloadWriter().Int32(100).Bytes() + "short"},
      {"a negative length", PayloadWriter().Int32(-1).Bytes() + "x"},
      {"half a length", std::string("\x01\x00", 2)},
  };
  for (const auto& c : cases) {
    PayloadReader in(c.payload);
    std::string text;
    EXPECT_FALSE(in.Text(text)) << c.what;
  }
}

TEST_F(ChannelTest, ACutOrOversizedMessageIsDamagedAndAnEmptyEndIsClosed) {
  Message m;
  SendRaw(kResult, kMaxPayload + 1, "");  // never waited for nor allocated
  EXPECT_EQ(ReadMessage(fds_[0], m), ReadStatus::Damaged);
  TearDown();
  SetUp();
  SendRaw(kResult, 10, "abc");
  EXPECT_EQ(ReadMessage(fds_[0], m), ReadStatus::Damaged);
  TearDown();
  SetUp();
  SendRaw(kResult, 0, "");
  ASSERT_EQ(ReadMessage(fds_[0], m), ReadStatus::Ok);
  EXPECT_EQ(m.payload, "");
  EXPECT_EQ(ReadMessage(fds_[0], m), ReadStatus::Closed);
}

TEST_F(ChannelTest, SendingToAClosedPeerFailsWithoutASignal) {
  ::close(fds_[0]);
  fds_[0] = -1;
  EXPECT_FALSE(SendMessage(fds_[1], kStop, {}));  // SIGPIPE would end the test program
}

}  // namespace
}  // namespace wyx::channel
