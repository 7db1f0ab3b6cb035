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

#include "classic_position_tables.h"

namespace {

constexpr unsigned N = 4096;  // ring size
constexpr unsigned F = 30;  // longest match
constexpr unsigned THRESHOLD = 2;
constexpr unsigned N_CHAR = 256 - THRESHOLD + F;  // symbols: literals, then match lengths
constexpr unsigned T = N_CHAR * 2 - 1;  // nodes
constexpr unsigned R = T - 1;  // root
constexpr unsigned MAX_FREQ = 0x8000;  // root weight that calls for a rebuild

unsigned char text_buf[N];
unsigned short freq[T + 1];  // freq[T] is a sentinel that ends every search
unsigned short prnt[T + N_CHAR];  // parents of nodes; from T on, the leaf of each symbol
unsigned short son[T];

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

void StartHuff() {
  unsigned i, j;
  for (i = 0; i < N_CHAR; i++) {
    freq[i] = 1;
    son[i] = static_cast<unsigned short>(i + T);
    prnt[i + T] = static_cast<unsigned short>(i);
  }
  i = 0;
  j = N_CHAR;
  while (j <= R) {
    freq[j] = static_cast<unsigned short>(freq[i] + freq[i + 1]);
    son[j] = static_cast<unsigned short>(i);
    prnt[i] = prnt[i + 1] = static_cast<unsigned short>(j);
    i += 2;
    j++;
  }
  freq[T] = 0xFFFF;
  prnt[R] = 0;
}

// Halves every weight and builds the tree anew from the leaves.
void reconst() {
  unsigned i, j, k, f, l;
  j = 0;
  for (i = 0; i < T; i++) {
    if (son[i] >= T) {
      freq[j] = static_cast<unsigned short>((freq[i] + 1) / 2);
      son[j] = son[i];
      j++;
    }
  }
  for (i = 0, j = N_CHAR; j < T; i += 2, j++) {
    k = i + 1;
    f = freq[j] = static_cast<unsigned short>(freq[i] + freq[k]);
    for (k = j - 1; f < freq[k]; k--) {
    }
    k++;
    l = (j - k) * 2;
    std::memmove(&freq[k + 1], &freq[k], l);
    freq[k] = static_cast<unsigned short>(f);
    std::memmove(&son[k + 1], &son[k], l);
    son[k] = static_cast<unsigned short>(i);
  }
  for (i = 0; i < T; i++) {
    if ((k = son[i]) >= T) {
      prnt[k] = static_cast<unsigned short>(i);
    } else {
      prnt[k] = prnt[k + 1] = static_cast<unsigned short>(i);
    }
  }
}

// Counts one more of symbol c, moving nodes to keep the weights in order.
void update(unsigned c) {
  unsigned i, j, k, l;
  if (freq[R] == MAX_FREQ) reconst();
  c = prnt[c + T];
  do {
    k = ++freq[c];
    if (k > freq[l = c + 1]) {
      while (k > freq[++l]) {
      }
      l--;
      freq[c] = freq[l];
      freq[l] = static_cast<unsigned short>(k);
      i = son[c];
      prnt[i] = static_cast<unsigned short>(l);
      if (i < T) prnt[i + 1] = static_cast<unsigned short>(l);
      j = son[l];
      son[l] = static_cast<unsigned short>(i);
      prnt[j] = static_cast<unsigned short>(c);
      if (j < T) prnt[j + 1] = static_cast<unsigned short>(c);
      son[c] = static_cast<unsigned short>(j);
      c = l;
    }
  } while ((c = prnt[c]) != 0);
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
