#include <gtest/gtest.h>

#include "expr_fixture.h"

namespace asm180::test {
namespace {

TEST(PassFile, SmallStreamStaysInMemory) {
  ExprFixture f;
  f.p1->records.literal({0x3E, 0x01});
  f.p1->records.word(RecOrigin, 0x1234);
  f.emitRecord(RecSegment, {0x06});
  f.finishPass1();
  EXPECT_FALSE(f.passFile().created);
  EXPECT_TRUE(f.temporaryFiles().empty());
  for (int b : {2, 0x3E, 0x01, int{RecOrigin}, 0x12, 0x34, int{RecSegment}, 0x06, int{RecEnd}})
    EXPECT_EQ(f.readPassByte(), b);
}

TEST(PassFile, StreamLongerThanABlockIsSpilledAndReadBackIntact) {
  for (size_t size : {size_t{8191}, size_t{8192}, size_t{8193}, size_t{30000}}) {
    ExprFixture f;
    // Never the end-record type, so that a byte read too early would show.
    auto byteAt = [](size_t i) { return static_cast<uint8_t>(i * 7 % 251 == 27 ? 0 : i * 7 % 251); };
    for (size_t i = 0; i < size; ++i) f.passFile().emitByte(byteAt(i));
    f.finishPass1();
    bool spilled = size >= 8192;  // the end record no longer fits
    EXPECT_EQ(f.passFile().created, spilled) << size;
    auto files = f.temporaryFiles();
    ASSERT_EQ(files.size(), spilled ? 1u : 0u);
    if (spilled) {
      EXPECT_EQ(files[0].rfind("z0z0z0z0.", 0), 0u) << files[0];
    }
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(f.readPassByte(), byteAt(i)) << i;
    EXPECT_EQ(f.readPassByte(), RecEnd);
    f.passFile().removeFile();
    EXPECT_TRUE(f.temporaryFiles().empty());
  }
}

TEST(PassFile, LongLiteralBecomesRecordsOfEightBytes) {
  ExprFixture f;
  f.p1->records.literal({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  f.finishPass1();
  for (int b : {8, 1, 2, 3, 4, 5, 6, 7, 8, 2, 9, 10, int{RecEnd}}) EXPECT_EQ(f.readPassByte(), b);
}

// A block that does not reach the file would leave pass 2 replaying another program: the run
// stops, with the file's name and the system's reason, and no line gets "disk full".
TEST(PassFile, ShortWriteIsFatal) {
  ExprFixture f;
  f.host.fs.writeLimit["z0z0z0z0"] = 5000;
  try {
    for (int i = 0; i < 20000; ++i) f.passFile().emitByte(RecNop);
    FAIL() << "no fatal error";
  } catch (const host::FatalError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("z0z0z0z0.", 0), 0u) << what;
    EXPECT_EQ(what.substr(what.find(".tmp")), ".tmp: No space left on device");
  }
  EXPECT_TRUE(f.diagnostics().empty());
}

}  // namespace
}  // namespace asm180::test
