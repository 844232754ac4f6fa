// The platform layer: files, console, clock and temporary files.
// Everything else in the program reaches the operating system only through these interfaces,
// so tests can substitute their own console, file system or clock.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace asm180::host {

// An I/O failure that no rule of the program handles, or exhausted memory. main() prints
// "asm180: fatal: " followed by what() on standard error and ends with status 2.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "NAME: reason" for an operating system error number.
[[noreturn]] void throwIoError(const std::string& name, int errorNumber);

// Broken-down date and time, already in the zone it is to be shown in.
struct DateTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// One open file, read and written in blocks.
class File {
 public:
  virtual ~File() = default;
  // Both return the count actually transferred. read() returns 0 at the end of the file.
  // A short write means the medium is full; every other failure throws FatalError.
  virtual size_t read(void* buffer, size_t count) = 0;
  virtual size_t write(const void* buffer, size_t count) = 0;
  virtual void seek(uint64_t position) = 0;
  // Closing twice is harmless. A failure of the close itself throws FatalError.
  virtual void close() = 0;
  // Last modification of the open file, in local time.
  virtual DateTime modificationTime() = 0;
  // The same in seconds since 1970 (UTC); nothing where the host cannot tell.
  virtual std::optional<int64_t> modificationSeconds() { return std::nullopt; }
  virtual const std::string& name() const = 0;
  // The operating system's reason for the last short write, for the message of a writer
  // that cannot go on without the bytes lost (ENOSPC where the host cannot tell).
  virtual int lastWriteError() const { return ENOSPC; }
};

// An output of the run (the macro output, the listing, the symbol file, an object or segment
// file, the file of an option). It is written to a temporary file beside its final name and
// takes that name only in commit(), so the file of the final name that existed before stays as
// it was until the output is complete, and stays for good when the run ends in any other way:
// destroying the object without commit() removes the temporary. name() is the final name.
class OutputFile : public File {
 public:
  // Closes the file and renames the temporary over the final name; a failure of either throws
  // FatalError. Returns false, and removes the temporary instead, when a write was short: an
  // output that is not whole never replaces anything. An output written directly (see
  // createOutput) has nothing to rename.
  virtual bool commit() = 0;
};

// The file a name leads to, links followed: equal identities are the same file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  bool regular = false;  // a regular file, not a device, a FIFO or a directory
  bool directory = false;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && file == other.file;
  }
};

// Where an output of a name would go, links followed: the existing file it would replace, or a
// new entry in an existing directory. Outputs of one place are one file.
struct OutputPlace {
  FileIdentity file;  // the file replaced, or the directory of the new entry
  std::string entry;  // the new entry's name; empty when the file exists
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Each returns nullptr when the file cannot be opened or created; the caller decides
  // whether that is a diagnostic or a fatal error (throwIoError with lastError()).
  virtual std::unique_ptr<File> openRead(const std::string& name) = 0;
  // Creates or empties a file in place. Outputs of the run use createOutput instead.
  virtual std::unique_ptr<File> create(const std::string& name) = 0;
  virtual std::unique_ptr<File> openAppend(const std::string& name) = 0;
  // Starts an output whose final name is `name`. A final name that is a symbolic link is
  // resolved first, so that the temporary goes beside the link's target and the target is
  // replaced. The temporary is created exclusively under a unique name in that directory and
  // removed if the process is ended by a signal (installSignalHandlers). A final name that
  // exists and is not a regular file (a device, a FIFO) is opened and written directly.
  // Returns nullptr when the output cannot be started (lastError() says why).
  virtual std::unique_ptr<OutputFile> createOutput(const std::string& name) = 0;
  // createOutput for an output the run cannot go on without: a failure throws FatalError.
  std::unique_ptr<OutputFile> startOutput(const std::string& name);
  virtual bool remove(const std::string& name) = 0;
  virtual bool exists(const std::string& name) = 0;
  // Names of the entries of a directory ("" is the current directory); empty when unreadable.
  virtual std::vector<std::string> listDirectory(const std::string& directory) = 0;
  // True when both names exist and are the same file (same device and inode).
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // The identity of the file a name leads to; nothing when it does not exist.
  virtual std::optional<FileIdentity> identify(const std::string& name) = 0;
  // Where createOutput would put an output of this name; nothing when its directory does not
  // exist. Here a name that leads nowhere yet is taken as written, a link not followed.
  virtual std::optional<OutputPlace> outputPlace(const std::string& name);
  // Creates, exclusively, a new file whose name is prefix + "." + a unique part + ".tmp"; a
  // directory at the front of prefix is where it goes (the current directory when there is
  // none), and a very long last part of prefix is shortened so that the name stays within
  // what the host accepts. The file is removed when the returned object is destroyed and
  // also if the process is ended by a signal (installSignalHandlers). A failure throws
  // FatalError.
  virtual std::unique_ptr<File> createTemporary(const std::string& prefix) = 0;
  // errno of the last failed open/create, for the fatal error text.
  virtual int lastError() const = 0;
};

// The console. Text goes to standard output; error lines to standard error.
class Console {
 public:
  virtual ~Console() = default;
  virtual void write(std::string_view text) = 0;
  void line(std::string_view text) {
    write(text);
    write("\n");
  }
  // Reads one line (without its line end), keeping at most 255 characters of it.
  // Returns false at the end of input or when input cannot be read.
  virtual bool readLine(std::string& text) = 0;
  virtual void errorLine(std::string_view text) = 0;
  virtual void flush() = 0;
  // Whether colours on standard error would be seen: it is a terminal and NO_COLOR is unset
  // or empty.
  virtual bool errorColorsAllowed() { return false; }
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The current time: local time, or the time in SOURCE_DATE_EPOCH (in UTC) when it is set.
  virtual DateTime now() = 0;
  // When the source was last changed, as the listing's "Created:" shows it: its modification
  // time in local time; with SOURCE_DATE_EPOCH, the earlier of that time and
  // SOURCE_DATE_EPOCH, in UTC, so that a checkout's file times do not show.
  virtual DateTime sourceTime(File& source) { return source.modificationTime(); }
};

// The standard input and output of the process as streams of bytes, for a program that speaks
// a protocol over them (the language server): nothing is changed on the way, no line end and
// no byte.
class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // Up to count bytes, waiting for the first of them; 0 at the end of the input or when it
  // cannot be read.
  virtual size_t read(void* buffer, size_t count) = 0;
  // Whether a read would return at once: bytes, or the end of the input, are waiting.
  virtual bool inputWaiting() = 0;
  // Writes every byte; false when the output is gone (the reader has ended). A closed output
  // is a failed write, never a signal that ends the process.
  virtual bool write(std::string_view bytes) = 0;
};

struct Host {
  Console& console;
  FileSystem& fs;
  Clock& clock;
};

// How this host spells file names: what the code that turns a typed name into the name of a
// file must know. The names it derives go to the FileSystem as they are.
struct NameSyntax {
  // Put between a directory and the name after it. Typed backslashes and slashes separate
  // directories alike; where this separator is "/", a typed backslash is written as "/".
  char separator = '/';
  // A device text of one letter ("c:") is that drive of the host, not a directory "c".
  bool driveLetters = false;
};
NameSyntax nameSyntax();

// A name with its "." parts, its "dir/.." pairs and its repeated separators taken out, so that
// two spellings of one place in the directory tree ("out/../prog.obj", "./prog.obj") compare
// equal; no file is looked at. Where the host has drive letters, a leading "X:" stays as it is
// and "\\" separates as "/" does. An empty name stays empty; a name that comes to nothing is ".".
std::string lexicallyNormal(std::string_view name);

// The kind of host, as the banner names it: "POSIX" or "Windows".
std::string_view hostKind();

// The real host of the process.
// The program arguments after the program's own name, as text in UTF-8 where the host's
// own arguments are wide characters.
std::vector<std::string> programArguments(int argc, char** argv);
Console& systemConsole();
FileSystem& systemFileSystem();
Clock& systemClock();
ByteChannel& standardChannel();
// Installs the handlers that remove the live temporary files (those of createTemporary and the
// pending outputs of createOutput) when a signal whose default action ends the process
// arrives; the signal then ends it as it would have. A signal that already has a disposition
// (ignored, or caught by a tool the program runs under) is left alone. The signal of an
// exceeded file-size limit is ignored, so that the write fails and is reported. On Windows
// the events are Ctrl-C, Ctrl-Break, the console window closed, logging off and shutting down.
void installSignalHandlers();

// While an object of this class lives, the signals that end the process (on Windows the
// console events) wait, and one that came meanwhile takes effect when it goes: the outputs of
// a run take their final names in one step, so that after an interrupt either every one is new
// or every one is as it was.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  struct Previous;  // what the host gives back when the hold ends
  std::unique_ptr<Previous> previous_;
};

// Parses a SOURCE_DATE_EPOCH value: decimal seconds since 1970, nothing else.
std::optional<int64_t> parseSourceDateEpoch(const char* text);

}  // namespace asm180::host
