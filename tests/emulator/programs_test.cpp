// Real programs assembled by asm180 and run on the emulated Z80. Each program is assembled in
// every mode that applies (Intel HEX and S-records, macro phase on and off), must assemble
// without a diagnostic to the same memory image in each, run to HALT, and leave what the C++
// beside it computes on the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "run_program.h"

namespace asm180::test::emu {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<uint16_t> words(const Machine& m, uint16_t address, size_t count) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(m.word(static_cast<uint16_t>(address + 2 * i)));
  return out;
}

// A macro rather than a function, because a failed ASSERT returns from the function it stands in,
// which has to be the test itself. It leaves build, machine and m in the test's scope, so it can
// be used once per scope. Both results are tested before they are dereferenced, and m is a
// reference into machine. The last line has no semicolon; the caller writes it.
#define ASSEMBLE_AND_RUN(program, modes)       \
  EMULATOR_REQUIRED();                         \
  auto build = assembleAll(program, modes);    \
  ASSERT_TRUE(build);                          \
  auto machine = runToHalt(*build);            \
  ASSERT_TRUE(machine);                        \
  Machine& m = *machine

TEST(Programs, HelloWritesItsGreetingAndStartsAtTheEndAddress) {
  ASSEMBLE_AND_RUN("hello.asm", allModes());
  EXPECT_EQ(build->image.start, 0x0100);
  EXPECT_EQ(m.output(1), "Hello, world\r\n");
  // The high byte of BC is register B. 14 is the length of the greeting: 12 characters and the CR
  // and LF.
  EXPECT_EQ(m.reg(Reg::BC) >> 8, 14);
  // .DS reserves the stack without placing bytes: nothing lies above the message.
  EXPECT_FALSE(build->image.written[0xF000]);
}

// Works bit by bit from the top with polynomial 1021H and a starting value of FFFFH, so empty data
// gives FFFFH.
uint16_t crc16(const Bytes& data) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : data) {
    // The byte goes into the upper half because the loop shifts left and tests bit 15; the casts
    // drop what is shifted out above it.
    crc = static_cast<uint16_t>(crc ^ (b << 8));
    for (int i = 0; i < 8; ++i)
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

TEST(Programs, Crc16MatchesTheCheckValueAndAComputedOne) {
  ASSEMBLE_AND_RUN("crc16.asm", allModes());
  const Bytes block = {0x00, 0x01, 0x02, 0x03, 0x10, 0x20, 0x40, 0x80, 0xFF, 0xFE,
                       0xFD, 0xFC, 0x55, 0xAA, 0x5A, 0xA5, 'A',  's',  'm',  '1',
                       '8',  '0',  ' ',  '!',  0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
                       0xDE, 0xF0, 1,    1,    2,    3,    5,    8,    13,   21};
  // Checks the C++ function itself against the known check value for "123456789", so that it can
  // be relied on for the second block, whose CRC is not written out.
  EXPECT_EQ(crc16(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x29B1);
  EXPECT_EQ(m.word(0x8000), 0x29B1);
  EXPECT_EQ(m.word(0x8002), crc16(block));
  EXPECT_EQ(m.word(0x8004), 0xFFFF);
}

TEST(Programs, SortOrdersSignedWords) {
  ASSEMBLE_AND_RUN("sort.asm", allModes());
  std::vector<int16_t> table = {1200,  -5,  32767, 0,      -32768, 77,     -1, 1,     -1200, 500,
                                -500,  77,  32766, -32767, 3,      -3,     0,  4096,  -4096, 2};
  uint16_t sum = 0;
  // Adding as uint16_t makes the total wrap at 65536 as a 16-bit addition does: -5 goes in as
  // FFFBH.
  for (int16_t v : table) sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(v));
  std::sort(table.begin(), table.end());
  // The change to unsigned has to come after the signed sort. -32768 is then the first word, as
  // 8000H, where an unsigned sort would have put it behind 32767.
  std::vector<uint16_t> expected(table.begin(), table.end());
  EXPECT_EQ(words(m, 0x1000, table.size()), expected);
  EXPECT_EQ(m.word(0x9002), sum);
}

TEST(Programs, MultiplyAndDivideAgreeWithWideArithmetic) {
  ASSEMBLE_AND_RUN("muldiv.asm", allModes());
  const std::pair<uint16_t, uint16_t> products[] = {
      {0, 0},      {1, 1}, {0xFFFF, 0xFFFF}, {0x1234, 0x5678}, {100, 1000},
      {0x8000, 2}, {0xFFFF, 1}, {3, 0xAAAB},  {40503, 1993}};
  for (size_t i = 0; i < std::size(products); ++i) {
    auto [a, b] = products[i];
    // The products lie four bytes apart, so 100 * 1000 is at 9010H. One factor is widened first,
    // since FFFFH * FFFFH = FFFE0001H does not fit the int that two uint16_t operands are promoted
    // to.
    EXPECT_EQ(m.dword(static_cast<uint16_t>(0x9000 + 4 * i)), uint32_t{a} * b) << a << " * " << b;
  }
  const std::pair<uint32_t, uint16_t> quotients[] = {
      {0, 1},          {100, 7},          {0xFFFFFFFF, 0xFFFF}, {0x12345678, 1}, {0x12345678, 0x1234},
      {0x80000000, 3}, {12345, 12346},    {0xFFFFFFFF, 2},      {0x9D8D9, 10}};
  for (size_t i = 0; i < std::size(quotients); ++i) {
    auto [n, d] = quotients[i];
    // A result takes six bytes, four of quotient and two of remainder. For 100 / 7 the quotient 14
    // is at 9106H and the remainder 2 at 910AH.
    auto at = static_cast<uint16_t>(0x9100 + 6 * i);
    EXPECT_EQ(m.dword(at), n / d) << n << " / " << d;
    EXPECT_EQ(m.word(static_cast<uint16_t>(at + 4)), n % d) << n << " % " << d;
  }
}

TEST(Programs, DecimalConversionsAndBcdArithmetic) {
  ASSEMBLE_AND_RUN("bcd.asm", allModes());
  const uint16_t numbers[] = {0, 1, 9, 10, 99, 100, 12345, 32768, 65535, 40960};
  std::string digits;
  for (uint16_t n : numbers) {
    char text[8];
    // Five digits hold the largest uint16_t, 65535, and smaller numbers are padded, 9 to 00009.
    // The ten numbers therefore make exactly 50 characters, and the buffer has room for five and
    // the terminator.
    std::snprintf(text, sizeof text, "%05u", unsigned{n});
    digits += text;
  }
  auto text = m.bytes(0x9000, digits.size());
  EXPECT_EQ(std::string(text.begin(), text.end()), digits);
  // 23456789 + 79999911 = 103456700; 23456789 - 79999911 borrows: 100000000 - 56543122.
  EXPECT_EQ(m.bytes(0x9040, 10),
            (Bytes{0x00, 0x67, 0x45, 0x03, 0x78, 0x68, 0x45, 0x43, 0x01, 0x01}));
  EXPECT_EQ(words(m, 0x9050, 5), (std::vector<uint16_t>{0, 7, 65535, 1024, 99}));
  auto hex = m.bytes(0x9060, 16);
  EXPECT_EQ(std::string(hex.begin(), hex.end()), "00090A0F105AA5FF");
}

TEST(Programs, StringRoutinesOnTheBlockInstructions) {
  ASSEMBLE_AND_RUN("strings.asm", allModes());
  const std::string text = "Block moves: the Z80 way, byte by byte.";
  const std::string text2 = "Block moves: the Z80 way, bytes";
  EXPECT_EQ(m.word(0x9000), text.size());
  // The first w is the one in "way", at index 21.
  EXPECT_EQ(m.word(0x9002), text.find('w'));
  EXPECT_EQ(m.word(0x9004), 0xFFFF);
  // The two texts agree up to "byte"; there a space meets the s of "bytes". The space is the lower
  // character, so FFH is expected.
  EXPECT_EQ(m.mem(0x9006), text.compare(text2) < 0 ? 0xFF : 1);
  auto moved = m.bytes(0x9100, text.size() + 4);
  // The four extra bytes are the three dots in front and the zero byte after the text.
  EXPECT_EQ(std::string(moved.begin(), moved.end()), "..." + text + '\0');
  std::string reversed(text.rbegin(), text.rend());
  auto rev = m.bytes(0x9200, text.size() + 1);
  EXPECT_EQ(std::string(rev.begin(), rev.end()), reversed + '\0');
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(m.output(2), upper);
}

// The byte-code machine of dispatch.asm, for the same program.
struct StackMachine {
  std::vector<uint16_t> stack, stored;
  std::string out;
  // Counts the closing operation 0 as well, because it is raised before the operation is fetched.
  uint16_t executed = 0;
  void run(const Bytes& code) {
    size_t pc = 0;
    // Needs a value on the stack, since back() on an empty vector is undefined; the byte code has
    // to push before it takes.
    auto pop = [&] {
      uint16_t v = stack.back();
      stack.pop_back();
      return v;
    };
    for (;;) {
      ++executed;
      // at() throws when pc has run out of the code, so a wrong jump or an absent 0 ends the run
      // with an exception.
      uint8_t op = code.at(pc++);
      uint16_t a, b;
      switch (op) {
        case 0: return;
        case 1: stack.push_back(static_cast<uint16_t>(code[pc] | code[pc + 1] << 8)); pc += 2; break;
        // The right operand is on top and comes off first. The order matters for the subtraction
        // below: 7 pushed, then 2, gives 7 - 2 = 5.
        case 2: b = pop(); a = pop(); stack.push_back(static_cast<uint16_t>(a + b)); break;
        case 3: b = pop(); a = pop(); stack.push_back(static_cast<uint16_t>(a - b)); break;
        case 4: b = pop(); a = pop(); stack.push_back(static_cast<uint16_t>(a * b)); break;
        case 5: stack.push_back(stack.back()); break;
        // Swaps the top two values: b, which was on top, goes back first and ends up underneath.
        case 6: b = pop(); a = pop(); stack.push_back(b); stack.push_back(a); break;
        case 7: stack.push_back(static_cast<uint16_t>(-pop())); break;
        case 8: out += static_cast<char>(pop() & 0xFF); break;
        case 9: stored.push_back(pop()); break;
        case 10: {
          // pc moves past the offset before the test, so an untaken jump goes on with the next
          // operation and a taken one counts from there. The test value is popped in both cases.
          auto offset = static_cast<int8_t>(code[pc++]);
          if (pop() != 0) pc = static_cast<size_t>(static_cast<ptrdiff_t>(pc) + offset);
          break;
        }
        case 11: stack.push_back(stack[stack.size() - 2]); break;
        case 12: pop(); break;
        default: throw std::runtime_error("bad byte code");
      }
    }
  }
};

// Operation 1 with its operand, low byte first: lit(100) is 1, 64H, 0. It is three bytes long,
// which the jump offsets depend on.
Bytes lit(uint16_t v) { return {1, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Programs, ByteCodeDispatchThroughJumpTables) {
  ASSEMBLE_AND_RUN("dispatch.asm", allModes());
  // The byte code of PROG, written out again from its listing in the source.
  const Bytes loop = {6, 11, 2, 6};
  // Follows a lit(1): subtract it from the counter, copy the result, jump back if it is not zero.
  // The copy is needed because the jump uses up the value it tests.
  const Bytes countdown = {3, 5, 10};
  // Computes (3 + 4) * 5 - 2 = 33 and stores it. The 100-fold loop below starts from total 0 and
  // counter 100; swap, copy of the second value, add, swap adds the counter to the total, which
  // gives 5050. The offset -11 covers loop (4), lit(1) (3), countdown (3) and the offset byte
  // itself.
  Bytes code = lit(3) + lit(4) + Bytes{2} + lit(5) + Bytes{4} + lit(2) + Bytes{3, 9};
  // The jump offsets count from the byte after them back to the start of the loop.
  code = code + lit(0) + lit(100) + loop + lit(1) + countdown + Bytes{static_cast<uint8_t>(-11)};
  // Drops the counter, which has reached 0, and stores the total that lay beneath it.
  code = code + Bytes{12, 9};
  // The same loop with a multiplication gives 8! = 40320, which is copied before it is stored. The
  // copy times 90 is 3628800, and its low 16 bits are 5F00H.
  code = code + lit(1) + lit(8) + Bytes{6, 11, 4, 6} + lit(1) + countdown +
         Bytes{static_cast<uint8_t>(-11)} + Bytes{12, 5, 9} + lit(90) + Bytes{4, 9};
  // -1234 is stored as FB2EH. The last loop writes its counter from 5 down to 1; without the four
  // bytes of loop, but with two of its own, its offset is -9.
  code = code + lit(1234) + Bytes{7, 9} + lit(5) + Bytes{5, 8} + lit(1) + countdown +
         Bytes{static_cast<uint8_t>(-9)} + Bytes{12, 0};
  const auto& memory = build->image.memory;
  // Ties the two sides together: unless the assembled program holds these very bytes, comparing
  // its results with StackMachine's would say nothing.
  EXPECT_NE(std::search(memory.begin(), memory.end(), code.begin(), code.end()), memory.end())
      << "the byte code is not in the image as written";
  StackMachine sm;
  sm.run(code);
  ASSERT_EQ(sm.stored, (std::vector<uint16_t>{33, 5050, 40320, 0x5F00, 0xFB2E}));
  EXPECT_EQ(words(m, 0x9000, sm.stored.size()), sm.stored);
  EXPECT_EQ(m.word(0x9080), sm.executed);
  EXPECT_EQ(m.output(3), sm.out);
  EXPECT_EQ(m.output(3), "\5\4\3\2\1");
}

// bytesOf below lays a record out as six bytes with the score low byte first, so the padding and
// byte order of the C++ struct do not matter.
struct Record {
  uint8_t id, age;
  uint16_t score;
  uint8_t flags, bonus;
};

TEST(Programs, IndexedRecordsAreCountedUpdatedAndCopied) {
  ASSEMBLE_AND_RUN("records.asm", allModes());
  std::vector<Record> records = {{17, 34, 250, 1, 0}, {3, 61, 1200, 1, 0},   {42, 25, 99, 1, 0},
                                 {8, 70, 1200, 0, 0}, {99, 59, 1201, 1, 0},  {5, 60, 0, 0, 0},
                                 {64, 255, 65535, 1, 0}, {200, 18, 100, 1, 0}};
  // best starts at 0 and is compared with >, so a score of 0 cannot win; bestId would then stay
  // FFH.
  uint8_t active = 0, seniors = 0, checksum = 0, bestId = 0xFF;
  uint16_t ages = 0, best = 0;
  size_t bestIndex = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    Record& r = records[i];
    // 60 itself counts: the record of age 60 gets bit 7, the one of age 59 does not.
    if (r.age >= 60) {
      r.flags |= 0x80;
      ++seniors;
    }
    // The ages add up to 582, more than a byte holds, so the total is kept in 16 bits and compared
    // as two bytes.
    ages = static_cast<uint16_t>(ages + r.age);
    if (r.flags & 1) ++active;
    r.bonus = static_cast<uint8_t>(r.age / 2 + (r.flags & 1 ? 10 : 0));
    // Rotates the checksum left by one bit and then applies the ID, so the order of the records
    // matters. After 17 and 3 it is 22H xor 03H = 21H.
    checksum = static_cast<uint8_t>((checksum << 1 | checksum >> 7) ^ r.id);
    // With > the first of two equal scores is kept: of the two records with 1200, the earlier one
    // leads until 1201 and then 65535 take over.
    if (r.score > best) {
      best = r.score;
      bestId = r.id;
      bestIndex = i;
    }
    // Has to stay behind the count and the bonus, which use bit 0 as it was. The record with ID 42
    // and score 99 counts as active and gets 12 + 10 = 22, and then loses the bit.
    if (r.score < 100) r.flags &= 0xFE;
  }
  auto bytesOf = [](const Record& r) {
    return Bytes{r.id, r.age, static_cast<uint8_t>(r.score), static_cast<uint8_t>(r.score >> 8),
                 r.flags, r.bonus};
  };
  EXPECT_EQ(m.bytes(0x9000, 8),
            (Bytes{active, seniors, static_cast<uint8_t>(ages), static_cast<uint8_t>(ages >> 8),
                   static_cast<uint8_t>(best), static_cast<uint8_t>(best >> 8), bestId, checksum}));
  EXPECT_EQ(m.bytes(0x9010, 6), bytesOf(records[bestIndex]));
  // The table in place: find it by its first record's ID and age, as the image placed them.
  uint16_t table = 0;
  // Searches the image, which holds the table as assembled, not the machine's memory. The three
  // bytes compared are ID, age and the low byte of the score, none of which the updates above
  // change. With several matches the last one is taken.
  for (uint32_t a = 0; a < 0x9000; ++a)
    if (build->image.memory[a] == 17 && build->image.memory[a + 1] == 34 &&
        build->image.memory[a + 2] == 250) table = static_cast<uint16_t>(a);
  ASSERT_NE(table, 0);
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(m.bytes(static_cast<uint16_t>(table + 6 * i), 6), bytesOf(records[i])) << "record " << i;
  std::string ids;
  // The IDs are expected from the last record to the first.
  for (auto it = records.rbegin(); it != records.rend(); ++it) ids += static_cast<char>(it->id);
  EXPECT_EQ(m.output(4), ids);
}

TEST(Programs, RelativeJumpsReachTheEndsOfTheirRange) {
  ASSEMBLE_AND_RUN("branches.asm", allModes());
  EXPECT_EQ(m.mem(0x9000), 0xFF);
  EXPECT_EQ(m.mem(0x9001), 5);
  // Opcode and distance of each jump at its limit.
  const std::pair<uint16_t, Bytes> jumps[] = {
      {0x0100, {0x18, 0x7F}}, {0x0203, {0x20, 0x80}}, {0x0301, {0x28, 0x7F}},
      {0x0404, {0x38, 0x80}}, {0x0582, {0x10, 0x80}}, {0x0601, {0x30, 0x7F}},
      {0x7FF0, {0x18, 0x13}}};
  // The distance counts from the byte after the two-byte jump. 7FH at 0100H leads to 0102H + 127 =
  // 0181H, and 80H at 0203H leads to 0205H - 128 = 0185H. The jump at 7FF0H lands at 8005H, across
  // the 8000H boundary.
  for (const auto& [address, bytes] : jumps)
    EXPECT_EQ(build->image.bytes(address, 2), bytes) << std::hex << address;
}

TEST(Programs, ConditionalCallsReturnsAndJumpsOnEveryCondition) {
  ASSEMBLE_AND_RUN("conditions.asm", allModes());
  const char* names[] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
  // The results are four bytes apart for each condition, of which three are compared.
  for (int n = 0; n < 8; ++n)
    EXPECT_EQ(m.bytes(static_cast<uint16_t>(0x9000 + 4 * n), 3), (Bytes{1, 1, 2})) << names[n];
}

TEST(Programs, RestartHandlersAndInterruptsInModesOneAndTwo) {
  ASSEMBLE_AND_RUN("restarts.asm", allModes());
  EXPECT_EQ(m.output(1), "RST");
  // F0H + 34H carries out of the low byte: the sum is 1324H.
  EXPECT_EQ(m.word(0x9000), 0x12F0 + 0x34);
  EXPECT_EQ(m.bytes(0x9002, 4), (Bytes{3, 0x20, 0x28, 0x30}));
  EXPECT_EQ(m.reg(Reg::IM), 1);
  // The order of these calls matters. Each accepted interrupt is followed by a run to the next
  // HALT, and the program is in mode 1 before this one and in mode 2 after it.
  ASSERT_TRUE(m.interrupt(0xFF));
  ASSERT_EQ(m.run(), StopReason::Halted);
  EXPECT_EQ(m.mem(0x9006), 1);
  EXPECT_EQ(m.reg(Reg::IM), 2);
  ASSERT_TRUE(m.interrupt(0x02));
  ASSERT_EQ(m.run(), StopReason::Halted);
  ASSERT_TRUE(m.interrupt(0x06));
  ASSERT_EQ(m.run(), StopReason::Halted);
  EXPECT_EQ(m.bytes(0x9007, 2), (Bytes{0xAA, 0xBB}));
  EXPECT_FALSE(m.interrupt(0xFF)) << "the program ends with interrupts disabled";
  // .PAGE put the vector table at the start of a page, the page that I names.
  auto table = static_cast<uint16_t>(m.reg(Reg::I) << 8);
  // A written byte with an unwritten one just before it shows a gap, so the table did not reach
  // the page start merely by following the code.
  EXPECT_TRUE(build->image.written[table]);
  EXPECT_FALSE(build->image.written[table - 1]);
}

TEST(Programs, SegmentsArePlacedAtTheirBases) {
  std::vector<BuildMode> modes = allModes();
  modes.push_back({false, false, true});
  modes.push_back({true, true, true});
  ASSEMBLE_AND_RUN("segments.asm", modes);
  const Bytes squares = {0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225};
  EXPECT_EQ(build->image.bytes(0x2000, squares.size()), squares);
  // The second piece of TABLES follows the first: WEIGHTS at 2010H, low byte first.
  EXPECT_EQ(build->image.bytes(0x2010, 4), (Bytes{0xE8, 0x03, 0xD0, 0x07}));
  EXPECT_TRUE(build->image.written[0x4000]);  // ROUTINES
  EXPECT_FALSE(build->image.written[0x9000]);  // VARS only reserves
  uint16_t sum = 0;
  for (uint8_t s : squares) sum = static_cast<uint16_t>(sum + s);
  EXPECT_EQ(m.word(0x9000), sum);
  // The sum is 75000, of which a word keeps 75000 - 65536 = 9464.
  EXPECT_EQ(m.word(0x9002), static_cast<uint16_t>(1000 + 2000 + 3000 + 4000 + 5000 + 60000));
  // PART2 is the default segment's second piece: LD HL,PART2 stands at PART2 itself.
  uint16_t part2 = m.word(0x9004);
  // 21H is the opcode of LD HL,nn, and the low byte of its operand follows it, which must be the
  // low byte of the instruction's own address.
  EXPECT_EQ(build->image.byte(part2), 0x21);
  EXPECT_EQ(build->image.byte(static_cast<uint16_t>(part2 + 1)), part2 & 0xFF);
  EXPECT_EQ(m.output(5), "in pieces");
  EXPECT_EQ(build->image.start, 0);
}

TEST(Programs, SegmentFilesHoldOneSegmentEach) {
  EMULATOR_REQUIRED();
  Build build = buildProgram("segments.asm", {false, false, true});
  ASSERT_EQ(build.run.status, 0) << build.describe();
  EXPECT_EQ(build.objectFiles,
            (std::vector<std::string>{"CODE.SEG", "ROUTINES.SEG", "TABLES.SEG", "VARS.SEG"}));
}

TEST(Programs, TablesInEveryNotation) {
  ASSEMBLE_AND_RUN("tables.asm", allModes());
  const ObjectImage& image = build->image;
  // The tables are checked end to end: 13 bytes from 1000H, 11 characters from 100DH and 25 string
  // bytes from 1018H lead to 1031H. A change of one length moves the addresses after it.
  EXPECT_EQ(image.bytes(0x1000, 13), Bytes(13, 0xFF));
  const Bytes chars = {'A', '\n', 'A', 'A', '\\', '\'', '"', '\t', '\r', 0, ' '};
  EXPECT_EQ(image.bytes(0x100D, chars.size()), chars);
  // The lengths are given because the literals contain zero bytes, at which a plain conversion to
  // std::string would stop.
  const std::string strings = std::string("AB\0\xFFtab\tend\0", 12) + std::string("quote\" and \\\0", 13);
  EXPECT_EQ(image.bytes(0x1018, strings.size()), Bytes(strings.begin(), strings.end()));
  // .DW writes high byte first, .DRW low byte first; BIGEND is at 1031H, LITTLE at 1039H.
  EXPECT_EQ(image.bytes(0x1031, 8), (Bytes{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFE, 0x10, 0x39}));
  EXPECT_EQ(image.bytes(0x1039, 8), (Bytes{0x34, 0x12, 0xCD, 0xAB, 0xFE, 0xFF, 0x31, 0x10}));
  const std::vector<uint16_t> exprs = {
      14, 10, 20, 3, 3,                                          // precedence
      0xFFFA, 5, 0xFFFF, 0xFFFF, 3, 0xFFFD, 0xFFFF, 0xFFFF,      // unary, NOT between, division
      0x8000, 0, 1, 8, 0x0F,                                     // shifts
      0, 0, 2, 15, 5, 7, 4,                                      // wrap-around, logic
      8, 54};
  std::vector<uint16_t> placed;
  // Puts the words together low byte first, starting at 1041H, the end of the eight bytes at
  // LITTLE.
  for (size_t i = 0; i < exprs.size(); ++i)
    placed.push_back(static_cast<uint16_t>(image.byte(static_cast<uint16_t>(0x1041 + 2 * i)) |
                                           image.byte(static_cast<uint16_t>(0x1042 + 2 * i)) << 8));
  EXPECT_EQ(placed, exprs);

  // The words of BIGEND with their bytes exchanged: 12 34 becomes 34 12, and the last word, 1039H,
  // becomes 39 10.
  EXPECT_EQ(m.bytes(0x9000, 8), (Bytes{0x34, 0x12, 0xCD, 0xAB, 0xFE, 0xFF, 0x39, 0x10}));
  EXPECT_EQ(m.word(0x9010), static_cast<uint16_t>(0x1234 + 0xABCD + 0xFFFE + 0x1031));
  EXPECT_EQ(m.mem(0x9012), 13);
  uint8_t charSum = 0;
  for (uint8_t c : chars) charSum = static_cast<uint8_t>(charSum + c);
  EXPECT_EQ(m.mem(0x9013), charSum);
  uint16_t exprSum = 0;
  for (uint16_t v : exprs) exprSum = static_cast<uint16_t>(exprSum + v);
  EXPECT_EQ(m.word(0x9014), exprSum);
}

TEST(Programs, ConstantsDefinedAfterTheirUse) {
  ASSEMBLE_AND_RUN("constants.asm", allModes());
  // The code from 0 to TAIL is all the program places.
  const auto size = static_cast<uint16_t>(build->image.writtenCount());
  // 76H is HALT. The count of written bytes serves as the end address because the code starts at 0
  // and has no gaps.
  EXPECT_EQ(build->image.byte(static_cast<uint16_t>(size - 1)), 0x76);
  EXPECT_EQ(m.word(0x9000), 0x1234);
  EXPECT_EQ(m.mem(0x9002), 25);
  EXPECT_EQ(m.word(0x9003), 37) << "a use before the first .SET sees the last value";
  EXPECT_EQ(m.word(0x9005), 10);
  EXPECT_EQ(m.word(0x9007), 30);
  EXPECT_EQ(m.word(0x9009), size);
  EXPECT_EQ(m.word(0x900B), 2 * size);
  EXPECT_EQ(m.word(0x900D), 1 + 2 + 2);
  EXPECT_EQ(m.word(0x900F), (1 + 1) * 5);
  // (1 SHL 25)/5 is 0 (shift counts of 16 and more give 0; SHL and / bind alike, from the
  // left); | binds more tightly than -, so the rest is 0 - (1 | 8000H).
  EXPECT_EQ(m.word(0x9011), 0x7FFF);
  EXPECT_EQ(m.word(0x9013), 50);
}

TEST(Programs, MacrosBuildTablesUnrollLoopsAndWriteText) {
  ASSEMBLE_AND_RUN("macros.asm", macroModes());
  EXPECT_EQ(m.word(0x9000), 1240);
  EXPECT_EQ(m.word(0x9002), 256);
  EXPECT_EQ(m.bytes(0x9004, 10), (Bytes{5, 10, 20, 30, 40, 50, 't', 'a', 'g', 0}));
  EXPECT_EQ(m.output(6), "Macro!");
}

TEST(Programs, SieveCountsPrimesWithBitOperations) {
  ASSEMBLE_AND_RUN("sieve.asm", allModes());
  std::vector<bool> composite(2048, false);
  // 0 and 1 are marked by hand so that counting the false entries gives the primes.
  composite[0] = composite[1] = true;
  // p up to 45 is enough, as 46 * 46 = 2116 is past the table. Marking starts at p * p, since
  // smaller multiples of p have a smaller prime factor and are marked already.
  for (int p = 2; p * p < 2048; ++p)
    if (!composite[p])
      for (int q = p * p; q < 2048; q += p) composite[q] = true;
  int primes = static_cast<int>(std::count(composite.begin(), composite.end(), false));
  EXPECT_EQ(m.word(0x9000), primes);
  std::string small;
  for (int n = 2; n < 256; ++n)
    if (!composite[n]) small += static_cast<char>(n);
  EXPECT_EQ(m.output(7), small);
  // The upper four bits start set and the lower four clear. A prime sets bit k, a composite clears
  // bit k + 4: 97 gives F1H, 91 (7 * 13) D1H, 1021 D5H and 1023 (3 * 11 * 31) 55H.
  uint8_t flags = 0xF0;
  const int tested[] = {97, 91, 1021, 1023};
  for (int k = 0; k < 4; ++k)
    flags = static_cast<uint8_t>(composite[tested[k]] ? flags & ~(0x10 << k) : flags | 1 << k);
  EXPECT_EQ(m.mem(0x9002), flags);
  // Number n is bit n % 8 of byte n / 8, lowest bit first, so 2047 is bit 7 of 91FFH. The ASSERT
  // stops at the first difference instead of reporting thousands.
  for (int n = 0; n < 2048; ++n)
    ASSERT_EQ((m.mem(static_cast<uint16_t>(0x9100 + n / 8)) >> (n % 8) & 1) != 0, composite[n]) << n;
}

TEST(Programs, OperandsLeftForPassTwoGiveTheBytesOfOperandsKnownAtOnce) {
  ASSEMBLE_AND_RUN("forward.asm", allModes());
  // The same program with its constants moved in front of the code.
  std::string source = readFile(programsDir() + "/forward.asm");
  // The comment line in forward.asm is where the source is cut, so it must stay there word for
  // word; without it substr would be given npos and throw.
  size_t constants = source.find("; -- constants --");
  ASSERT_NE(constants, std::string::npos);
  std::string backward = source.substr(constants) + source.substr(0, constants);
  for (const BuildMode& mode : allModes()) {
    Build back = buildSource("backward.asm", backward, mode);
    ASSERT_EQ(back.run.status, 0) << mode.name() << ": " << back.describe();
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.image.memory, build->image.memory) << mode.name();
    // Compared as well as memory, because a placed zero byte and an untouched address look the
    // same in memory.
    EXPECT_EQ(back.image.written, build->image.written) << mode.name();
  }

  EXPECT_EQ(m.mem(0x9003), 0xFF) << "IN from a port with nothing to give";
  // A second machine starts from the unchanged image; the first has already run, with no input
  // queued.
  Machine again(build->image);
  again.queueInput(0xFE, "\x5A");
  ASSERT_EQ(again.run(), StopReason::Halted);
  // DATA[3] + DATA[4] - DATA[6], AND 0FEH, OR 1, XOR DATA[5], then CP 44H sets the carry for
  // ADC A,44H, and SBC A,DATA[9] subtracts without one.
  uint8_t a = static_cast<uint8_t>(40 + 50 - 70);
  a = static_cast<uint8_t>(((a & 0xFE) | 1) ^ 60);
  a = static_cast<uint8_t>(a + 0x44 + (a < 0x44 ? 1 : 0));
  a = static_cast<uint8_t>(a - 0xC1);
  EXPECT_EQ(again.bytes(0x9000, 6), (Bytes{a, 70, 3, 0x5A, 7, 0x11 + 0x22 + 0x33}));
  // Written by LD (IX+d),n twice, LD (IY+d),A, INC and SRL, DEC and RLC, SET, RES and SET.
  const Bytes data = {10, 20 & ~0x40, 30 | 0x40, (40 + 1) >> 1, 0xFE, 0xA5, 70, 70,
                      0xC0, (((0xC1 - 1) << 1 | 1) & 0xFF) | 0x08, 0, 0, 0x12, 0x34, 0x34, 0x12};
  // Two of the bytes worked out: the fourth is (40 + 1) >> 1 = 20, and the tenth is C1H less 1,
  // rotated to 81H, with bit 3 set 89H.
  EXPECT_EQ(again.bytes(0x9010, 16), data);
  EXPECT_EQ(again.output(3), (std::string{static_cast<char>(a), '*', 'D'}));
  EXPECT_EQ(again.reg(Reg::IM), 2);
}

TEST(Programs, ATableTooBigForTheInMemoryStores) {
  ASSEMBLE_AND_RUN("big.asm", macroModes());
  uint16_t sum = 0;
  // Entry i is 1000H + 3 * i. The sum wraps at 65536 and comes to E800H.
  for (int i = 0; i < 4096; ++i) sum = static_cast<uint16_t>(sum + 0x1000 + 3 * i);
  EXPECT_EQ(m.word(0x9000), sum);
  EXPECT_EQ(m.word(0x9002), 4096);
  EXPECT_EQ(build->image.writtenCount(), 34 + 4096u * 2);  // the code, then the table
}

TEST(Programs, AliasesAlignmentReservationsAndASourceSwitch) {
  ASSEMBLE_AND_RUN("directives.asm", allModes());
  // Holds although half of the modes ask for Intel HEX on the command line; readObject goes by the
  // text and not by the mode, so the image is read all the same.
  EXPECT_EQ(build->objectText.substr(0, 2), "S1") << ".COMMAND +AM selects S-records";
  EXPECT_EQ(m.mem(0x9000), 30);
  // Read as a single byte, so the table's address has to be below 100H. The name hides the words()
  // helper in this test.
  uint16_t words = m.mem(0x9001);
  EXPECT_EQ(words % 2, 0);
  EXPECT_EQ(build->image.byte(static_cast<uint16_t>(words - 1)), 0x00) << "the byte .ALIGN added";
  // The three bytes end at words - 2, and the byte at words - 1 is the filler that makes the
  // address even.
  EXPECT_EQ(build->image.bytes(static_cast<uint16_t>(words - 4), 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(m.word(0x9002), static_cast<uint16_t>(1000 + 2000 - 3000 + 4));
  uint16_t after = m.word(0x9004);
  // Eight bytes of words and then eight reserved ones, which the loop below expects to be
  // unwritten.
  EXPECT_EQ(after, words + 8 + 8);
  EXPECT_EQ(build->image.byte(after), 0xAA);
  for (uint16_t a = static_cast<uint16_t>(words + 8); a < after; ++a)
    EXPECT_FALSE(build->image.written[a]) << ".RS places no bytes";
}

TEST(Programs, MacroBuiltInsWorkingOnText) {
  ASSEMBLE_AND_RUN("textmac.asm", macroModes());
  // These supply two of the expected values: the length 12 and the index 2 of "cd".
  const std::string hello = "Hello, world", abcdef = "abcdef";
  const Bytes expected = {
      static_cast<uint8_t>(hello.size()), 0, static_cast<uint8_t>(abcdef.find("cd")), 0xFF,
      1, 0,         // ifdef of a macro, of a name that is none
      10, 20, 10,   // LIMIT, pushed over, popped
      3, 1, 4, 1, 5,  // each walking its list with shift
      7, 7, 1,      // twice with % as the parameter prefix: %1, %1, %#
      42, 0xFF};    // iner(41), deer(0)
  EXPECT_EQ(m.bytes(0x9000, expected.size()), expected);
  EXPECT_EQ(m.output(8), "Z80-HD64180!");
}

TEST(Programs, CodeRunsOnFromTheTopOfMemoryIntoTheBottom) {
  ASSEMBLE_AND_RUN("wrap.asm", allModes());
  EXPECT_EQ(build->image.start, 0xFFF4);
  EXPECT_EQ(m.mem(0x9000), 3);
  // FFF9H + 2 + 7 = 10000H + 2, so the target wraps to 0002H.
  EXPECT_EQ(build->image.bytes(0xFFF9, 2), (Bytes{0x18, 0x07})) << "JR from FFF9H to 0002H";
  // Two HALTs and then INC A (3CH) at 0002H: a jump that landed one or two bytes short would stop
  // at once.
  EXPECT_EQ(build->image.bytes(0x0000, 3), (Bytes{0x76, 0x76, 0x3C}));
}

TEST(Programs, DataFromFourNestedIncludeFiles) {
  ASSEMBLE_AND_RUN("nest.asm", macroModes());
  std::vector<uint16_t> sums;
  for (int file = 1; file <= 4; ++file)
    for (int half = 0; half < 2; ++half) {
      uint16_t sum = 0;
      // The first half of a file has 200 bytes and the second 600. File 1 starts with 37, 44, 51
      // and its second half with 48, 55. Values are cut to a byte before adding, the sum to a word
      // after it.
      for (int i = 0; i < (half == 0 ? 200 : 600); ++i)
        sum = static_cast<uint16_t>(sum + ((37 * file + 11 * half + 7 * i) & 0xFF));
      sums.push_back(sum);
    }
  EXPECT_EQ(words(m, 0x9000, 8), sums);
  // The names are looked for one by one anywhere in the console text, so their order is not
  // checked.
  for (const char* file : {"nest3.inc", "nest2.inc", "nest1.inc", "nest.asm"})
    EXPECT_NE(build->run.out.find(std::string("Active source file -> ") + file), std::string::npos)
        << "back in " << file;
}

TEST(Programs, StringsHoldingTheLanguagesOwnPunctuation) {
  ASSEMBLE_AND_RUN("words.asm", allModes());
  // By the rules below this text has 8 words, 12 vowels, 2 semicolons and 4 quotes, and its
  // initials are IOTTAFFE.
  const std::string text = "It's one; (two, three); and \"four\" - five's end.";
  std::string initials;
  int words = 0, vowels = 0, semicolons = 0, quotes = 0;
  bool inWord = false;
  for (char c : text) {
    char low = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::string("aeiou").find(low) != std::string::npos) ++vowels;
    if (c == ';') ++semicolons;
    if (c == '\'' || c == '"') ++quotes;
    if (std::isalpha(static_cast<unsigned char>(c))) {
      if (!inWord) {
        ++words;
        initials += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      // An apostrophe leaves inWord as it is, so "It's" and "five's" are one word each; other
      // characters that are not letters end the word.
      inWord = true;
    } else if (c != '\'') {
      inWord = false;
    }
  }
  EXPECT_EQ(m.bytes(0x9000, 4), (Bytes{static_cast<uint8_t>(words), static_cast<uint8_t>(vowels),
                                       static_cast<uint8_t>(semicolons), static_cast<uint8_t>(quotes)}));
  EXPECT_EQ(m.output(9), initials);
  std::string longest;
  uint16_t sum = 0;
  for (int i = 0; i < 254; ++i) {
    // Repeats the 36 characters: 254 = 7 * 36 + 2, so the string ends with a 0 and a 1 after seven
    // full rounds.
    longest += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i % 36];
    sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(longest.back()));
  }
  EXPECT_EQ(m.word(0x9004), longest.size());
  EXPECT_EQ(m.word(0x9006), sum);
}

}  // namespace
}  // namespace asm180::test::emu
