// A standalone LZHUF decoder written the way the classic 1988 program is:
// global arrays, one bit at a time through a function, a linear search for
// the place a node moves to, the halving rebuild done in full, packed bytes
// through getc and produced bytes through putc. It is the yardstick the
// installer's decoder is timed against, so it is kept plain on purpose.
//
//   lzhuf1988_decode OUTDIRECTORY PACKEDFILE...
//
// Each packed file holds its unpacked size (4 bytes, least significant
// first) and then the packed bits; its bytes go to a file of the same name
// in OUTDIRECTORY. The files are decoded in turn by one process, and the
// ring's last 30 places carry over from one to the next, as from entry to
// entry in the installer; no checksum is kept.
#include <cstdio>
#include <cstring>

#include "classic_huffman_tree.h"
#include "classic_position_tables.h"

namespace {

constexpr unsigned N = 4096;  // ring size
unsigned char text_buf[N];

std::FILE* infile;
std::FILE* outfile;
unsigned getbuf;  // 16 bits, the next one at the top
unsigned getlen;

unsigned char d_code[256];
unsigned char d_len[256];

// At least 9 bits in getbuf; past the end of the file, zero bits.
void FillBuf() {
  while (getlen <= 8) {
    int i = getc(infile);
    if (i < 0) i = 0;
    getbuf |= static_cast<unsigned>(i) << (8 - getlen);
    getlen += 8;
  }
}

int GetBit() {
  FillBuf();
  const unsigned i = getbuf;
  getbuf = (getbuf << 1) & 0xFFFF;
  getlen--;
  return static_cast<int>(i >> 15);
}

int GetByte() {
  FillBuf();
  const unsigned i = getbuf;
  getbuf = (getbuf << 8) & 0xFFFF;
  getlen -= 8;
  return static_cast<int>(i >> 8);
}

unsigned DecodeChar() {
  unsigned c = son[R];
  while (c < T) {
    c += static_cast<unsigned>(GetBit());
    c = son[c];
  }
  c -= T;
  update(c);
  return c;
}

unsigned DecodePosition() {
  unsigned i = static_cast<unsigned>(GetByte());
  const unsigned c = static_cast<unsigned>(d_code[i]) << 6;
  unsigned j = d_len[i];
  j -= 2;
  while (j--) i = (i << 1) + static_cast<unsigned>(GetBit());
  return c | (i & 0x3f);
}

void Decode(unsigned long textsize) {
  unsigned i, j, k, r, c;
  unsigned long count;
  StartHuff();
  getbuf = 0;
  getlen = 0;
  for (i = 0; i < N - F; i++) text_buf[i] = ' ';
  r = N - F;
  for (count = 0; count < textsize;) {
    c = DecodeChar();
    if (c < 256) {
      putc(static_cast<int>(c), outfile);
      text_buf[r++] = static_cast<unsigned char>(c);
      r &= (N - 1);
      count++;
    } else {
      i = (r - DecodePosition() - 1) & (N - 1);
      j = c - 255 + THRESHOLD;
      for (k = 0; k < j; k++) {
        c = text_buf[(i + k) & (N - 1)];
        putc(static_cast<int>(c), outfile);
        text_buf[r++] = static_cast<unsigned char>(c);
        r &= (N - 1);
        count++;
      }
    }
  }
}

bool decode_file(const char* in_path, const char* out_directory) {
  const char* slash = std::strrchr(in_path, '/');
  char out_path[4096];
  std::snprintf(out_path, sizeof out_path, "%s/%s", out_directory, slash != nullptr ? slash + 1 : in_path);
  infile = std::fopen(in_path, "rb");
  if (infile == nullptr) return false;
  outfile = std::fopen(out_path, "wb");
  if (outfile == nullptr) {
    std::fclose(infile);
    return false;
  }
  unsigned long textsize = 0;
  for (unsigned b = 0; b < 4; ++b) {
    const int byte = getc(infile);
    if (byte < 0) break;
    textsize |= static_cast<unsigned long>(byte) << (8 * b);
  }
  Decode(textsize);
  std::fclose(infile);
  return std::fclose(outfile) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lzhuf1988_decode OUTDIRECTORY PACKEDFILE...\n");
    return 2;
  }
  bench::make_classic_position_tables(d_code, d_len);
  for (int n = 2; n < argc; ++n) {
    if (!decode_file(argv[n], argv[1])) {
      std::fprintf(stderr, "lzhuf1988_decode: cannot decode %s\n", argv[n]);
      return 1;
    }
  }
  return 0;
}
