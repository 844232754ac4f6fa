// The punctuation checks every encoder shares, and the memory operands.
#include "codegen/operands.h"

#include <cstdint>

namespace asm180 {

using enum TokenCode;

// indexed ::= xy sign-expression      (the "(" already read)
MemoryOperand readIndexed(Pass1& p, StatementContext& ctx) {
  const TokenCode inner = p.code();
  ctx.indexPrefix = registerInfo(inner).prefix;
  const uint8_t registerColumn = p.token().column;
  p.nextToken();
  // The sign starts the displacement expression, so IX-1 gives -1.
  if (p.code() != TokPlus && p.code() != TokMinus) {
    // Other assemblers take (IX) for (IX+0).
    if (p.code() == TokRParen)
      p.diagnostics.hint(HintKind::IndexOffset, MsgImproperElement, registerColumn);
    p.warn(MsgImproperElement);
  }
  ExprResult d = p.parseOperand();
  return {std::move(d), MemIndexed, inner, p.column()};
}

void expectComma(Pass1& p) {
  p.nextToken();
  if (p.code() == TokComma)
    p.nextToken();
  else
    p.warn(MsgCommaExpected);
}

void expectToken(Pass1& p, TokenCode code, Message message) {
  if (p.code() == code)
    p.nextToken();
  else
    p.warn(message);
}

}  // namespace asm180
