// Random expressions, generated along the grammar of the assembler's expressions (the loosest
// level + and -, then AND OR XOR, then * / MOD SHL SHR and NOT between operands, then the
// one-operand + - NOT), in every number notation. Each is computed here in 16-bit arithmetic as
// it is generated, written into a .DRW table once as it stands (evaluated in pass 1) and once
// after a constant 0 defined at the end of the source (so that pass 2 evaluates it), and the
// assembled tables must hold the computed values.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "program_build.h"

namespace asm180::test::emu {
namespace {

// The generator extends both members together, so value is what text as it stands must assemble
// to.
struct Expr {
  std::string text;
  uint16_t value = 0;
};

// One method per precedence level, each taking its operands from the next tighter one, so pieces
// can be joined without parentheses and still parse as they were computed. Right operands and
// parenthesised parts get depth - 1, which bounds the nesting.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  Expr expression(int depth) {
    Expr e = logical(depth);
    // pick(1) is 0, so at depth 0 the first operand stands alone.
    int n = pick(depth > 0 ? 3 : 1);
    for (int i = 0; i < n; ++i) {
      bool add = pick(2) == 0;
      Expr r = logical(depth - 1);
      e.text += std::string(space()) + (add ? "+" : "-") + space() + r.text;
      // The arithmetic is done in int and the cast wraps it modulo 65536: 3 - 5 gives -2, kept as
      // FFFEH.
      e.value = static_cast<uint16_t>(add ? e.value + r.value : e.value - r.value);
    }
    return e;
  }

 private:
  std::mt19937 rng_;

  // Gives 0 to n - 1, so n must be at least 1.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  const char* space() { return pick(3) == 0 ? " " : ""; }

  // The three operators share one level and apply left to right, unlike in C++: 1 | 2 & 4 is (1 |
  // 2) & 4 = 0, where C++ would give 1.
  Expr logical(int depth) {
    Expr e = term(depth);
    int n = depth > 0 ? pick(3) : 0;
    for (int i = 0; i < n; ++i) {
      Expr r = term(depth - 1);
      switch (pick(6)) {
        case 0: e.text += std::string(space()) + "&" + space() + r.text; e.value &= r.value; break;
        case 1: e.text += std::string(space()) + "|" + space() + r.text; e.value |= r.value; break;
        case 2: e.text += std::string(space()) + "^" + space() + r.text; e.value ^= r.value; break;
        // Word operators have fixed blanks, since without them they would run into their operands.
        case 3: e.text += " AND " + r.text; e.value &= r.value; break;
        case 4: e.text += " OR " + r.text; e.value |= r.value; break;
        default: e.text += " XOR " + r.text; e.value ^= r.value; break;
      }
    }
    return e;
  }

  Expr term(int depth) {
    Expr e = unary(depth);
    int n = depth > 0 ? pick(3) : 0;
    for (int i = 0; i < n; ++i) {
      Expr r = unary(depth - 1);
      // Division and remainder are signed and truncate toward zero: FFF9H / 2 is -7 / 2 = -3, kept
      // as FFFDH, and the remainder is -1, FFFFH.
      auto l = static_cast<int16_t>(e.value), rv = static_cast<int16_t>(r.value);
      int op = pick(9);
      // Division by 0 draws a warning, and -32768 / -1 has no 16-bit quotient: multiply then.
      if ((op == 1 || op == 2 || op == 7) && (rv == 0 || (l == -32768 && rv == -1))) op = 0;
      // Only the low byte of the right operand counts: 0100H shifts by 0, and 0110H by 16, which
      // gives 0. The test for 16 also keeps counts up to 255 away from the C++ shift, which is
      // undefined from the width of int on.
      unsigned count = r.value & 0xFF;
      switch (op) {
        case 0: e.text += std::string(space()) + "*" + space() + r.text;
          e.value = static_cast<uint16_t>(e.value * r.value); break;
        case 1: e.text += std::string(space()) + "/" + space() + r.text;
          e.value = static_cast<uint16_t>(l / rv); break;
        case 2: e.text += std::string(space()) + "%" + space() + r.text;
          e.value = static_cast<uint16_t>(l % rv); break;
        case 3: e.text += std::string(space()) + "<<" + space() + r.text;
          e.value = static_cast<uint16_t>(count >= 16 ? 0 : e.value << count); break;
        case 4: e.text += std::string(space()) + ">>" + space() + r.text;
          // The unsigned value is shifted, so zeros enter at the top: 8000H >> 1 is 4000H.
          e.value = static_cast<uint16_t>(count >= 16 ? 0 : e.value >> count); break;
        case 5: e.text += " SHL " + r.text;
          e.value = static_cast<uint16_t>(count >= 16 ? 0 : e.value << count); break;
        case 6: e.text += " SHR " + r.text;
          e.value = static_cast<uint16_t>(count >= 16 ? 0 : e.value >> count); break;
        case 7: e.text += " MOD " + r.text;
          e.value = static_cast<uint16_t>(l % rv); break;
        default: e.text += " NOT " + r.text;
          e.value = static_cast<uint16_t>(e.value | ~r.value); break;
      }
    }
    return e;
  }

  // Half the choices add a prefix and recurse at the same depth, so chance alone ends a run of
  // prefixes. The innermost applies first: -~5 is -(-6) = 6.
  Expr unary(int depth) {
    switch (pick(8)) {
      case 0: { Expr e = unary(depth); return {"-" + e.text, static_cast<uint16_t>(-e.value)}; }
      case 1: { Expr e = unary(depth); return {"~" + e.text, static_cast<uint16_t>(~e.value)}; }
      case 2: { Expr e = unary(depth); return {"+" + e.text, e.value}; }
      case 3: { Expr e = unary(depth); return {"NOT " + e.text, static_cast<uint16_t>(~e.value)}; }
      default: return primary(depth);
    }
  }

  Expr primary(int depth) {
    // Parentheses are the only way back to the loosest level, and cost one depth.
    if (depth > 0 && pick(3) == 0) {
      Expr e = expression(depth - 1);
      return {"(" + e.text + ")", e.value};
    }
    return number();
  }

  Expr number() {
    uint16_t v;
    switch (pick(4)) {
      case 0: v = static_cast<uint16_t>(pick(10)); break;
      case 1: v = static_cast<uint16_t>(pick(17)); break;
      case 2: v = static_cast<uint16_t>(pick(256)); break;
      default: v = static_cast<uint16_t>(rng_()); break;
    }
    char text[40];
    switch (pick(9)) {
      case 0: std::snprintf(text, sizeof text, "%u", unsigned{v}); break;
      // The leading 0 keeps a value such as FFH from starting with a letter.
      case 1: std::snprintf(text, sizeof text, "0%XH", unsigned{v}); break;
      case 2: std::snprintf(text, sizeof text, "0x%x", unsigned{v}); break;
      case 3: std::snprintf(text, sizeof text, "$%X", unsigned{v}); break;
      case 4: std::snprintf(text, sizeof text, "H'%X", unsigned{v}); break;
      case 5: std::snprintf(text, sizeof text, "%oQ", unsigned{v}); break;
      case 6: std::snprintf(text, sizeof text, "0%o", unsigned{v}); break;
      case 7: {
        std::string bits;
        // The lowest bit comes out first, so each digit goes in at the front: 6 becomes 110. Zero
        // leaves no digits and is written as 0 below.
        for (uint16_t b = v; b != 0; b = static_cast<uint16_t>(b >> 1)) bits.insert(bits.begin(), char('0' + (b & 1)));
        std::snprintf(text, sizeof text, "%sB", bits.empty() ? "0" : bits.c_str());
        break;
      }
      default: std::snprintf(text, sizeof text, "%uD", unsigned{v}); break;
    }
    return {text, v};
  }
};

TEST(ExpressionValues, RandomExpressionsInBothPassesMatchSixteenBitArithmetic) {
  // The fixed seed lets a failing expression be reproduced.
  Generator gen(20261222);
  std::vector<Expr> exprs;
  for (int i = 0; i < 400; ++i) exprs.push_back(gen.expression(3));

  // The second copy adds a constant defined at the end, 0, so that pass 2 evaluates it.
  std::string source = "        .ORG    0\n";
  for (const Expr& e : exprs) source += "        .DRW    " + e.text + "\n";
  source += "        .ORG    4000H\n";
  // No parentheses are needed: + is on the loosest level and groups to the left, so LATER+a-b is
  // (0+a)-b.
  for (const Expr& e : exprs) source += "        .DRW    LATER+" + e.text + "\n";
  source += "        .EQU    LATER,0\n";

  for (const BuildMode& mode : {BuildMode{false, false}, BuildMode{true, true}}) {
    Build build = buildSource("exprs.asm", source, mode);
    ASSERT_EQ(build.run.status, 0) << mode.name() << ": " << build.describe();
    ASSERT_EQ(build.error, "");
    int wrong = 0;
    for (size_t i = 0; i < exprs.size(); ++i) {
      for (uint16_t base : {uint16_t{0}, uint16_t{0x4000}}) {
        auto at = static_cast<uint16_t>(base + 2 * i);
        // Words are stored low byte first, two bytes per expression.
        auto got = static_cast<uint16_t>(build.image.byte(at) |
                                         build.image.byte(static_cast<uint16_t>(at + 1)) << 8);
        // Mismatches past the twentieth are still counted but not printed.
        if (got != exprs[i].value && ++wrong <= 20)
          ADD_FAILURE() << (base ? "LATER+" : "") << exprs[i].text << " = " << exprs[i].value
                        << ", asm180 " << got << " (" << mode.name() << ")";
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace asm180::test::emu
