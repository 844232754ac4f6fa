#include "host/guarded_file_system.h"
#include "macro/macro.h"
#include "macro/macro_processor.h"

namespace asm180::macro {

void MacroProcessor::run(const std::string& sourceName, host::File* outputFile) {
  pushFile(hostFileName(sourceName), true);
  // A missing main file is reported on the console only.
  output.clearPendingNotes();
  table.enterBuiltins();
  defineFromCommandLine();
  output.openMacroOutput(outputFile);
  for (;;) {
    if (frames.empty()) passThrough();
    nextExpandedToken(mainToken);
    if (mainToken.kind == MacroTokenKind::EndOfInput) break;
    if (tokenSource != output.pieceSource()) recordOrigin(mainToken);
    output.putBytes(mainToken.text.data(), mainToken.count);
  }
  // macroexit ends here as well: the output so far is finished and closed.
  output.finishMacroOutput();
  closeSlots();
}

linemap::Place MacroProcessor::placeIn(const InputSource* file, const uint8_t* at) const {
  const uint8_t* start = file->buffer->text.data();
  const auto a = reinterpret_cast<uintptr_t>(at);
  if (file->chunkEnd == nullptr || a < reinterpret_cast<uintptr_t>(start) ||
      a > reinterpret_cast<uintptr_t>(file->chunkEnd))
    return linemap::Place{file->inclusion, file->chunkOffset};
  return linemap::Place{file->inclusion, file->chunkOffset + static_cast<uint64_t>(at - start)};
}

linemap::Origin MacroProcessor::originOfToken() const {
  InputSource* s = tokenSource;
  if (s == nullptr) return {};
  if (s->kind != SourceKind::FileSource) return s->origin;
  return linemap::Origin{tokenStart == nullptr ? tokenPlace : placeIn(s, tokenStart), 0};
}

namespace {

// Names the chunk of a file that a copied byte stands in.
uint64_t copyKey(const InputSource* file) {
  return file->generation << 32 | file->chunks;
}

// The length of the line end at p, as the lexer takes it: CR, then an LF and an FF in either
// order; LF, then an FF; FF, then an LF.
size_t lineEndLength(const uint8_t* p, const uint8_t* end) {
  size_t n = 1;
  auto follows = [&](uint8_t c) {
    if (p + n == end || p[n] != c) return false;
    ++n;
    return true;
  };
  if (p[0] == 13) {
    if (follows(10))
      follows(12);
    else if (follows(12))
      follows(10);
  } else {
    follows(p[0] == 10 ? 12 : 10);
  }
  return n;
}

}  // namespace

void MacroProcessor::leaveChunk(InputSource* file) {
  // The place of a token that began in this chunk is needed after the chunk is gone.
  if (tokenSource != file || tokenStart == nullptr || file->chunkEnd == nullptr) return;
  const auto a = reinterpret_cast<uintptr_t>(tokenStart);
  if (a < reinterpret_cast<uintptr_t>(file->buffer->text.data()) ||
      a > reinterpret_cast<uintptr_t>(file->chunkEnd))
    return;
  tokenContinuedCopy = output.copyGoesOn(copyKey(file), tokenStart);
  tokenPlace = placeIn(file, tokenStart);
  tokenStart = nullptr;
}

bool MacroProcessor::trailsProducedText(const MacroToken& token) const {
  // The assembler places a diagnostic after the token it is about, so blanks, a comment and
  // the line end that follow produced text on its line are taken as part of it.
  const bool comment = token.kind == MacroTokenKind::Text && commentStart != 0 && token.count > 0 &&
                       token.text[0] == commentStart;
  if (token.kind != MacroTokenKind::Blanks && token.kind != MacroTokenKind::LineEnd && !comment)
    return false;
  return !output.atLineStart();
}

void MacroProcessor::recordOrigin(const MacroToken& token) {
  InputSource* s = tokenSource;
  if (s == nullptr || s->kind != SourceKind::FileSource) {
    output.beginProduced(s != nullptr ? s->origin : linemap::Origin{}, s);
    return;
  }
  auto start = [&] { return tokenStart == nullptr ? tokenPlace : placeIn(s, tokenStart); };
  // A token read to the end of its file: did it go on in the text below? (A quoted string is
  // shorter than its text: it may have.)
  const bool quoted = token.kind == MacroTokenKind::QuotedString;
  if (current != s &&
      (quoted || tokenStart == nullptr || tokenStart + token.count != s->chunkEnd)) {
    // An open quote at the end of a file: no line of it can be told apart, and all of it
    // stands where it began.
    output.beginProduced(linemap::Origin{start(), 0});
    return;
  }
  if (!output.copying() && trailsProducedText(token)) return;
  // The text of a quoted string begins after its quote.
  const bool goesOn =
      tokenStart == nullptr ? tokenContinuedCopy : output.copyGoesOn(copyKey(s), tokenStart);
  if (quoted || !goesOn) {
    linemap::Place from = start();
    if (quoted) ++from.offset;
    output.beginCopied(from);
  }
  // A quoted string loses its quotes and an over-long token its end: the text after them no
  // longer stands where the file has it.
  const bool verbatim = !quoted && token.count < kTokenMax && current == s;
  output.copiedUpTo(copyKey(s), verbatim ? readPosition - 1 : nullptr);
}

void MacroProcessor::writePassThrough(const uint8_t* start, const uint8_t* end) {
  InputSource* s = current;
  if (s->kind != SourceKind::FileSource) {
    if (s != output.pieceSource()) output.beginProduced(s->origin, s);
    output.putBytes(start, static_cast<size_t>(end - start));
    return;
  }
  const uint8_t* from = start;
  if (!output.copying() && !output.atLineStart()) {
    // Blanks, a comment and the line end after produced text on its line are taken as part of
    // it (see trailsProducedText).
    while (from < end && (*from == ' ' || *from == '\t')) ++from;
    if (from < end && commentStart != 0 && *from == commentStart && commentEndsAtLineEnd)
      while (from < end && *from != 13 && *from != 10) ++from;
    if (from < end && (*from == 13 || *from == 10 || *from == 12))
      from += lineEndLength(from, end);
    else if (from < end)
      from = start;  // text of its own follows
    output.putBytes(start, static_cast<size_t>(from - start));
    if (from == end) return;
  }
  const uint64_t key = copyKey(s);
  if (!output.copyGoesOn(key, from)) output.beginCopied(placeIn(s, from));
  output.copiedUpTo(key, end);
  output.putBytes(from, static_cast<size_t>(end - from));
}

void MacroProcessor::noteBody(uint32_t definition, const uint8_t* text, size_t length,
                              bool lineForm) {
  if (notes->bodies.size() <= definition) notes->bodies.resize(definition + 1);
  notes->bodies[definition] =
      MacroNotes::Body{std::string(reinterpret_cast<const char*>(text), length), lineForm};
}

uint32_t MacroProcessor::recordDefinition(const MacroDefinition& d, const ArgumentBlock* block) {
  // A define carried out again at the same place (a counter in a loop) keeps its record.
  if (d.definition != 0 && map.definitionPlace(d.definition) == builtinOrigin.place)
    return d.definition;
  // The name as the define wrote it, without what the table cuts off.
  size_t length = block->size(1) < kMacroNameMax ? block->size(1) : kMacroNameMax;
  const uint8_t* name = block->chars(1);
  while (length > 0 &&
         (name[length - 1] == ' ' ||
          (name[length - 1] < 32 && name[length - 1] != 0 && name[length - 1] != kEndMarker)))
    --length;
  return map.addDefinition(std::string_view(reinterpret_cast<const char*>(name), length),
                           builtinOrigin.place);
}

void MacroProcessor::run(const std::string& sourceName, const std::string& outputName) {
  std::unique_ptr<host::OutputFile> file = host.fs.createOutput(outputName);
  run(sourceName, file.get());
  if (file) file->commit();
}

MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                      host::File* output, linemap::LineMap& map,
                                      report::Reporter& reporter, MacroNotes* notes) {
  MacroProcessor processor(host, MacroLimits{}, &map, &reporter);
  processor.notes = notes;
  processor.run(sourceName, output);
  return MacroPhaseResult{processor.output.messagesReported(), processor.exitRequested};
}

MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                      host::File* output) {
  linemap::LineMap map(&host.fs);
  Settings classic;
  report::Reporter reporter(host.console, classic, map);
  return runMacroPreprocessor(host, sourceName, output, map, reporter);
}

MacroPhaseResult runMacroPreprocessor(host::Host& host, const std::string& sourceName,
                                      const std::string& outputName) {
  host::GuardedFileSystem guarded(host.fs);
  host::Host guardedHost{host.console, guarded, host.clock};
  guarded.noteSource(sourceName);
  std::unique_ptr<host::OutputFile> file = guarded.createOutput(outputName);
  MacroPhaseResult result = runMacroPreprocessor(guardedHost, sourceName, file.get());
  if (file) file->commit();
  return result;
}

}  // namespace asm180::macro
