// The punctuation checks every encoder shares.
#include <cstdint>

#include "codegen/statement.h"

namespace asm180 {

void expectComma(Pass1& p) {
  p.nextToken();
  if (p.code() == TokenCode::TokComma)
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
