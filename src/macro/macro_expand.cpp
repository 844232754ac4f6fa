// The expansion engine: macro calls, argument collection and the rescanning of results.
//
// Calls nested inside arguments are kept on a stack of CallFrames rather than in C++
// recursion, so their depth costs heap memory only, up to MacroLimits::maxNestedCalls. Each
// token that is not a call is handed to the innermost frame, or returned to the main loop when
// no arguments are being collected.
#include <cstring>

#include "macro/macro_processor.h"

namespace asm180::macro {

namespace {

constexpr uint16_t kLastPosition = kArgumentTextSize - 1;  // 4096, the last end marker

std::string megabytes(size_t bytes) {
  return std::to_string(bytes >> 20) + " MB";
}

}  // namespace

MacroProcessor::MacroProcessor(host::Host& h, MacroLimits l, linemap::LineMap* m,
                               report::Reporter* r)
    : ownMap_(m == nullptr ? std::make_unique<linemap::LineMap>(&h.fs) : nullptr),
      ownReporter_(r == nullptr ? std::make_unique<report::Reporter>(h.console, ownSettings_,
                                                                     m != nullptr ? *m : *ownMap_)
                                : nullptr),
      host(h),
      limits(l),
      map(m != nullptr ? *m : *ownMap_),
      reporter(r != nullptr ? *r : *ownReporter_),
      output(h, map, reporter),
      readPosition(kNoInputText + 1) {
  resetClassTables();
}

MacroProcessor::~MacroProcessor() = default;

ArgumentBlock* MacroProcessor::takeBlock() {
  ArgumentBlock* block;
  if (freeBlocks_ != nullptr) {
    block = freeBlocks_;
    freeBlocks_ = block->link;
    block->link = nullptr;
  } else {
    block = &blockArena_.emplace_back();
  }
  block->descriptors = {};
  return block;
}

void MacroProcessor::giveBack(ArgumentBlock* block) {
  if (block == nullptr) return;
  block->link = freeBlocks_;
  freeBlocks_ = block;
}

void MacroProcessor::reserve(ArgumentBlock* block, size_t size) {
  if (block->capacity >= size) return;
  size_t capacity = block->capacity < 64 ? 64 : block->capacity;
  while (capacity < size) capacity *= 2;
  if (capacity > kArgumentTextSize && size <= kArgumentTextSize) capacity = kArgumentTextSize;
  argumentBytes += capacity - block->capacity;
  if (argumentBytes > limits.maxArgumentBytes)
    throw host::FatalError("macro arguments in use take more than " +
                           megabytes(limits.maxArgumentBytes) +
                           " of memory; a macro probably calls itself without end");
  auto text = std::make_unique<uint8_t[]>(capacity);
  if (block->capacity > 0) std::memcpy(text.get(), block->text.get(), block->capacity);
  block->text = std::move(text);
  block->capacity = capacity;
}

void MacroProcessor::noteCall() {
  // Progress means that the innermost file has moved on since the last call.
  InputSource* file = fileStack.empty() ? nullptr : fileStack.back();
  uint64_t generation = file != nullptr ? file->generation : 0;
  uint64_t filePosition = file != nullptr ? file->filePosition : 0;
  // A file that is not being read resumes one character before its read position (the
  // lookahead is read again), so both name the same place in the same way.
  const uint8_t* position = file == nullptr   ? nullptr
                            : file == current ? readPosition
                                              : file->resumePosition + 1;
  if (generation != progressGeneration || filePosition != progressFilePosition ||
      position != progressPosition) {
    progressGeneration = generation;
    progressFilePosition = filePosition;
    progressPosition = position;
    callsWithoutInput = 0;
    pushedWithoutInput = 0;
    progressMessages = output.messageCount();
    progressOutputBytes = output.bytesWritten();
    return;
  }
  if (++callsWithoutInput > limits.maxCallsWithoutInput)
    throw host::FatalError("more than " + std::to_string(limits.maxCallsWithoutInput) +
                           " macro calls without reading further input; a macro probably calls "
                           "itself without end");
  if (output.messageCount() - progressMessages > limits.maxMessagesWithoutInput)
    throw host::FatalError("more than " + std::to_string(limits.maxMessagesWithoutInput) +
                           " macro messages without reading further input; a macro probably "
                           "calls itself without end");
  if (output.bytesWritten() - progressOutputBytes > limits.maxOutputBytesWithoutInput)
    throw host::FatalError("more than " + megabytes(limits.maxOutputBytesWithoutInput) +
                           " of macro output without reading further input; a macro probably "
                           "calls itself without end");
}

void MacroProcessor::notePushed(size_t bytes) {
  pushedWithoutInput += bytes;
  if (pushedWithoutInput > limits.maxPushedBytesWithoutInput)
    throw host::FatalError("more than " + megabytes(limits.maxPushedBytesWithoutInput) +
                           " of macro expansion without reading further input; a macro "
                           "probably calls itself without end");
}

void MacroProcessor::nextExpandedToken(MacroToken& token) {
  for (;;) {
    readToken(token);
    if (token.kind == MacroTokenKind::MacroCall) {
      startCall(token);
      if (exitRequested) break;
      if (token.kind == MacroTokenKind::Consumed) continue;
    }
    if (frames.empty()) return;
    deliver(token);
    if (exitRequested) break;
  }
  token.kind = MacroTokenKind::EndOfInput;
  token.count = 0;
}

void MacroProcessor::startCall(MacroToken& token) {
  noteCall();
  callFileDepth = token.fileDepth;
  const linemap::Origin origin = originOfToken();
  if (notes != nullptr) [[unlikely]]
    noteCallInFile(token, origin);
  if (token.builtin != BuiltinNone) {
    startBuiltin(token, origin);
    return;
  }
  token.kind = MacroTokenKind::Consumed;
  MacroDefinition* d = token.definition;
  if (d->lineForm) {
    startLineCall(d, BuiltinNone, origin);
  } else if (lookahead == '(') {
    nextChar();
    openFrame(d, BuiltinNone, false, 0, CallFrame::Stage::Arguments, origin);
  } else {
    finishCall(d, BuiltinNone, noArguments(0), origin);
  }
}

void MacroProcessor::noteCallInFile(const MacroToken& token, const linemap::Origin& origin) {
  nextFrameNote_ = -1;
  if (token.builtin != BuiltinNone) {
    builtinNote_ = -1;
  } else {
    const uint32_t definition = token.definition->definition;
    if (notes->callCounts.size() <= definition) notes->callCounts.resize(definition + 1);
    ++notes->callCounts[definition];
  }
  if (tokenSource == nullptr || tokenSource->kind != SourceKind::FileSource) return;
  MacroNotes::Call call;
  call.place = origin.place;
  call.nameLength = token.nameLength;
  call.end = origin.place.offset + token.nameLength;
  if (token.builtin != BuiltinNone) {
    call.builtin = token.builtin;
    builtinNote_ = nextFrameNote_ = kBuiltinNote + static_cast<int64_t>(notes->builtins.size());
    notes->builtins.push_back(std::move(call));
  } else {
    call.definition = token.definition->definition;
    nextFrameNote_ = static_cast<int64_t>(notes->calls.size());
    notes->calls.push_back(std::move(call));
  }
}

bool MacroProcessor::tokenInFile(uint32_t inclusion, uint64_t& offset) const {
  if (tokenSource == nullptr || tokenSource->kind != SourceKind::FileSource) return false;
  const linemap::Place at = originOfToken().place;
  if (at.inclusion != inclusion) return false;
  offset = at.offset;
  return true;
}

namespace {

MacroNotes::Call* noteOf(MacroNotes& notes, int64_t call, int64_t builtinBase) {
  if (call < 0) return nullptr;
  if (call >= builtinBase) return &notes.builtins[static_cast<size_t>(call - builtinBase)];
  return &notes.calls[static_cast<size_t>(call)];
}

}  // namespace

MacroNotes::Call* MacroProcessor::builtinNote() {
  return noteOf(*notes, builtinNote_, kBuiltinNote);
}

void MacroProcessor::noteArgumentStart() {
  FrameNote& frame = frameNotes_.back();
  const MacroNotes::Call* call = noteOf(*notes, frame.call, kBuiltinNote);
  if (call != nullptr) frame.started = tokenInFile(call->place.inclusion, frame.from);
}

void MacroProcessor::noteArgumentEnd() {
  FrameNote& frame = frameNotes_.back();
  MacroNotes::Call* call = noteOf(*notes, frame.call, kBuiltinNote);
  const uint8_t n = frame.argument;
  frame.argument = static_cast<uint8_t>(n < 255 ? n + 1 : n);
  const bool started = frame.started;
  frame.started = false;
  uint64_t at = 0;
  if (call == nullptr || !tokenInFile(call->place.inclusion, at)) return;
  const CallFrame& collecting = frames.back();
  // The parenthesis that closes the list is the call's; the line end of macro() is not.
  if (collecting.depth == 0) call->end = at + (frame.atLineEnd ? 0 : 1);
  if (!started || at < frame.from) return;
  const MacroNotes::Span span{frame.from, at};
  call->arguments.emplace_back(n, span);
  // ifelse drops a result whose pair did not match, and all after the result it takes.
  if (collecting.stage == CallFrame::Stage::SkipResult ||
      collecting.stage == CallFrame::Stage::DiscardAfterResult)
    notes->leftOut.emplace_back(call->place.inclusion, span);
}

void MacroProcessor::noteFrameClosed() {
  builtinNote_ = frameNotes_.back().call >= kBuiltinNote ? frameNotes_.back().call : -1;
  frameNotes_.pop_back();
}

void MacroProcessor::noteLeftOut() {
  if (const MacroNotes::Call* call = builtinNote())
    notes->leftOut.emplace_back(call->place.inclusion,
                                MacroNotes::Span{call->place.offset, call->end});
}

void MacroProcessor::noteArgumentLeftOut(uint8_t n) {
  if (const MacroNotes::Call* call = builtinNote())
    for (const auto& [number, span] : call->arguments)
      if (number == n) notes->leftOut.emplace_back(call->place.inclusion, span);
}

void MacroProcessor::startLineCall(MacroDefinition* definition, uint8_t builtin,
                                   const linemap::Origin& origin) {
  // The character after the name (a blank or a parenthesis) is dropped, but not a line end:
  // the call then has no arguments and the next line stays where it is.
  if (lexClass[lookahead] != 3) nextChar();
  openFrame(definition, builtin, true, 0, CallFrame::Stage::Arguments, origin);
}

ArgumentBlock* MacroProcessor::noArguments(uint16_t offset) {
  ArgumentBlock* block = takeBlock();
  reserve(block, offset + 1u);
  block->text[offset] = kEndMarker;
  for (int j = 1; j <= 10; ++j) block->descriptors[j] = ArgumentDescriptor{offset, 0};
  return block;
}

void MacroProcessor::openFrame(MacroDefinition* definition, uint8_t builtin, bool lineForm,
                               uint16_t offset, CallFrame::Stage stage,
                               const linemap::Origin& origin) {
  if (frames.size() >= limits.maxNestedCalls)
    throw host::FatalError("macro calls nested more than " + std::to_string(limits.maxNestedCalls) +
                           " deep inside arguments");
  CallFrame& frame = frames.emplace_back();
  frame.definition = definition;
  frame.builtin = builtin;
  frame.lineForm = lineForm;
  frame.stage = stage;
  frame.origin = origin;
  frame.fileDepth = callFileDepth;
  frame.block = takeBlock();
  frame.fill = offset;
  if (notes != nullptr) [[unlikely]] {
    frameNotes_.push_back(FrameNote{nextFrameNote_});
    nextFrameNote_ = -1;
  }
  reserve(frame.block, offset + 1u);
  beginArgument(frame, 1);
}

void MacroProcessor::beginArgument(CallFrame& frame, uint8_t n) {
  frame.argument = n;
  frame.block->descriptors[n] = ArgumentDescriptor{frame.fill, 0};
  frame.depth = 0;
  frame.skipping = true;
}

void MacroProcessor::appendToken(CallFrame& frame, const MacroToken& token) {
  // A line-form call keeps two positions free for the line end its body will add.
  int room = (frame.lineForm ? 4093 : 4095) - static_cast<int>(frame.fill);
  if (room < static_cast<int>(token.count)) {
    // One message for the call, and none when the token's own cut has said it already.
    if (!frame.cut && !token.cut) reportAt(MsgTooLong, frame.origin);
    frame.cut = true;
    return;
  }
  reserve(frame.block, frame.fill + token.count + 1u);
  std::memcpy(frame.block->text.get() + frame.fill, token.text.data(), token.count);
  frame.fill = static_cast<uint16_t>(frame.fill + token.count);
}

void MacroProcessor::deliver(MacroToken& token) {
  CallFrame& frame = frames.back();
  if (frame.skipping) {
    if (token.kind == MacroTokenKind::Blanks ||
        (token.kind == MacroTokenKind::LineEnd && !frame.lineForm))
      return;
    frame.skipping = false;
    if (notes != nullptr) [[unlikely]]
      noteArgumentStart();
  }
  switch (token.kind) {
    case MacroTokenKind::Comma:
      if (frame.depth == 0) {
        endArgument(false);
        return;
      }
      break;
    case MacroTokenKind::OpenParen: ++frame.depth; break;
    case MacroTokenKind::CloseParen:
      if (frame.depth == 0) {
        endArgument(true);
        return;
      }
      --frame.depth;
      break;
    case MacroTokenKind::LineEnd:
      if (frame.lineForm && frame.depth == 0) {
        if (notes != nullptr) [[unlikely]]
          frameNotes_.back().atLineEnd = true;
        endArgument(true);
        return;
      }
      break;
    case MacroTokenKind::EndOfInput:
      reportAt(MsgRightParenExpected, frame.origin);
      endArgument(true);
      return;
    default: break;
  }
  appendToken(frame, token);
}

void MacroProcessor::endArgument(bool listEnded) {
  if (notes != nullptr) [[unlikely]]
    noteArgumentEnd();
  CallFrame& frame = frames.back();
  ArgumentDescriptor& d = frame.block->descriptors[frame.argument];
  if (frame.fill <= kLastPosition) {
    reserve(frame.block, frame.fill + 1u);
    frame.block->text[frame.fill] = kEndMarker;
    ++frame.fill;
    d.length = static_cast<uint16_t>(frame.fill - d.start);
  } else {
    // The block is full up to its last end marker: the argument is there but empty. (Only
    // a call with a great many arguments after a long one gets here.)
    d = ArgumentDescriptor{kLastPosition, 1};
  }
  if (frame.stage != CallFrame::Stage::Arguments) {
    ifelseStep(frame, listEnded);
    return;
  }
  if (!listEnded) {
    // Arguments after the tenth are collected into descriptor 10 in turn.
    beginArgument(frame, frame.argument < 10 ? static_cast<uint8_t>(frame.argument + 1) : 10);
    return;
  }
  completeFrame();
}

void MacroProcessor::completeFrame() {
  CallFrame frame = frames.back();
  frames.pop_back();
  if (notes != nullptr) [[unlikely]]
    noteFrameClosed();
  uint16_t m = frame.fill < kLastPosition ? frame.fill : kLastPosition;
  reserve(frame.block, m + 1u);
  frame.block->text[m] = kEndMarker;
  for (int j = frame.argument + 1; j <= 10; ++j)
    frame.block->descriptors[j] = ArgumentDescriptor{m, 0};
  callFileDepth = frame.fileDepth;
  finishCall(frame.definition, frame.builtin, frame.block, frame.origin);
}

void MacroProcessor::finishCall(MacroDefinition* definition, uint8_t builtin, ArgumentBlock* block,
                                const linemap::Origin& origin) {
  if (builtin == BuiltinNone) {
    pushBody(definition, block, origin);
  } else {
    builtinOrigin = origin;
    finishBuiltin(builtin, block);
  }
}

void MacroProcessor::ifelseStep(CallFrame& frame, bool listEnded) {
  using Stage = CallFrame::Stage;
  ArgumentBlock* block = frame.block;
  auto done = [&](bool pushResult) {
    const linemap::Origin origin = frame.origin;
    callFileDepth = frame.fileDepth;
    frames.pop_back();
    if (notes != nullptr) [[unlikely]]
      noteFrameClosed();
    if (pushResult) {
      builtinOrigin = origin;
      pushText(block, 1);
    } else {
      giveBack(block);
    }
  };
  switch (frame.stage) {
    case Stage::PairFirst:
      if (!listEnded) {
        frame.stage = Stage::PairSecond;
        beginArgument(frame, 2);
      } else if (frame.firstPair) {
        reportAt(MsgParameterCount, frame.origin);
        done(false);
      } else {
        done(true);  // the single argument after the last pair is the default
      }
      return;
    case Stage::PairSecond: {
      bool equal = block->size(1) == block->size(2) &&
                   std::memcmp(block->chars(1), block->chars(2), block->size(1)) == 0;
      if (listEnded) {
        // A pair with no result after it produces nothing, whether it matched or not.
        done(false);
        return;
      }
      frame.stage = equal ? Stage::Result : Stage::SkipResult;
      beginArgument(frame, 1);
      return;
    }
    case Stage::Result:
      if (listEnded) {
        done(true);
        return;
      }
      frame.resultEnd = frame.fill;
      frame.stage = Stage::DiscardAfterResult;
      beginArgument(frame, 2);
      return;
    case Stage::DiscardAfterResult:
      if (listEnded) {
        done(true);
        return;
      }
      // The arguments after the result are expanded and dropped; each reuses the same room.
      frame.fill = frame.resultEnd;
      beginArgument(frame, 2);
      return;
    case Stage::SkipResult:
      if (listEnded) {
        done(false);
        return;
      }
      frame.firstPair = false;
      frame.fill = 0;
      frame.stage = Stage::PairFirst;
      beginArgument(frame, 1);
      return;
    case Stage::Arguments: return;
  }
}

}  // namespace asm180::macro
