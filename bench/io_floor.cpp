// The file work of an asm180 run and nothing else: the reads and writes its design makes, in
// the block sizes it makes them, with no byte looked at. asm180's distance to this is the
// time its own computing costs; the time of this is what no single-threaded run of the
// design can go below.
//
//   io_floor SOURCE OBJECT_BYTES                 the run without macro phase and listing
//   io_floor SOURCE OBJECT_BYTES LISTING_BYTES   the run with both (the default run)
//
// A size written @FILE is the size of that file (the outputs of a run made before).
//
// Without the listing: the source is read in blocks of 8192 bytes, and an object file of the
// size given is written in blocks of 8192 bytes to a temporary that then replaces
// io_floor.obj. With the listing, as in a run with the macro phase: the source is read in
// blocks of 4096 bytes and copied to a new intermediate file in blocks of 4095; pass 1 and
// pass 2 each read the intermediate in blocks of 8192; the listing and the object file are
// written in blocks of 8192 to temporaries that then replace io_floor.lst and io_floor.obj;
// the intermediate is removed. The pass file and the expression file are left out, so the
// floor is, if anything, too low.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(2);
}

int openRead(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0) fail(name);
  return fd;
}

int create(const std::string& name) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) fail(name);
  return fd;
}

void writeAll(int fd, const char* data, size_t count, const std::string& name) {
  if (::write(fd, data, count) != static_cast<ssize_t>(count)) fail(name);
}

// Reads the whole file in blocks of `block` bytes; gives the number of bytes read.
size_t readThrough(const std::string& name, size_t block) {
  std::vector<char> buffer(block);
  int fd = openRead(name);
  size_t total = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data(), block)) > 0;) total += static_cast<size_t>(n);
  ::close(fd);
  return total;
}

// Writes `size` bytes in blocks of 8192 to a temporary that then replaces `name`.
void writeOutput(const std::string& name, size_t size) {
  const std::string temporary = name + ".tmp";
  int fd = create(temporary);
  std::vector<char> block(8192, 'x');
  for (; size > 0;) {
    const size_t n = size < block.size() ? size : block.size();
    writeAll(fd, block.data(), n, temporary);
    size -= n;
  }
  if (::close(fd) != 0) fail(temporary);
  if (::rename(temporary.c_str(), name.c_str()) != 0) fail(name);
}

// The macro phase's file work: the source in blocks of 4096, its bytes out in blocks of 4095.
void copyToIntermediate(const std::string& source, const std::string& intermediate) {
  int in = openRead(source);
  int out = create(intermediate);
  std::vector<char> chunk(4096);
  std::vector<char> pending;
  pending.reserve(8192);
  for (ssize_t n; (n = ::read(in, chunk.data(), chunk.size())) > 0;) {
    pending.insert(pending.end(), chunk.begin(), chunk.begin() + n);
    size_t done = 0;
    for (; pending.size() - done >= 4095; done += 4095)
      writeAll(out, pending.data() + done, 4095, intermediate);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
  }
  if (!pending.empty()) writeAll(out, pending.data(), pending.size(), intermediate);
  ::close(in);
  if (::close(out) != 0) fail(intermediate);
}

size_t sizeArgument(const char* text) {
  if (text[0] != '@') return std::strtoull(text, nullptr, 10);
  struct stat st {};
  if (::stat(text + 1, &st) != 0) fail(text + 1);
  return static_cast<size_t>(st.st_size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: io_floor SOURCE OBJECT_BYTES [LISTING_BYTES]\n");
    return 2;
  }
  const std::string source = argv[1];
  const size_t objectBytes = sizeArgument(argv[2]);
  size_t read = 0;
  if (argc == 3) {
    read = readThrough(source, 8192);
    writeOutput("io_floor.obj", objectBytes);
  } else {
    const std::string intermediate = "io_floor.mac.tmp";
    copyToIntermediate(source, intermediate);
    read = readThrough(intermediate, 8192);   // pass 1
    read += readThrough(intermediate, 8192);  // pass 2, for the listing
    writeOutput("io_floor.lst", sizeArgument(argv[3]));
    writeOutput("io_floor.obj", objectBytes);
    if (::unlink(intermediate.c_str()) != 0) fail(intermediate);
  }
  std::printf("%zu bytes read\n", read);
  return 0;
}
