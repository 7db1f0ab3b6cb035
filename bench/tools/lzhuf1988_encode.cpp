// The yardstick for the archive tool's encoder: an LZHUF encoder written the
// way the 1988 program does it, for the installer's variant (ring of 4,096,
// longest match 30, threshold 2, no size prefix). One binary search tree of
// ring positions per first byte, entered and left one position at a time
// (InsertNode / DeleteNode), the greedy longest match at each step, the
// adaptive Huffman tree updated with a linear search for the place to move
// a node to and rebuilt as written, input through getc and output through
// putc, code bits gathered in a 16-bit buffer. Given the same input it
// writes the same packed bytes as that program, so its size and time are
// the ones to beat.
//
//   lzhuf1988_encode INPUT OUTPUT
//
// Prints the input size, the packed size and the CPU seconds taken.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "classic_huffman_tree.h"
#include "codec/lzhuf_format.h"

namespace {

constexpr int N = 4096;  // ring size
constexpr int NIL = N;  // no node

// The fixed code of a position's upper six bits: its length, and the code
// left-aligned in eight bits.
constexpr unsigned char P_LEN[64] = {
    0x03, 0x04, 0x04, 0x04, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x06, 0x06, 0x06, 0x06,
    0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
    0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08};
constexpr unsigned char P_CODE[64] = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x94, 0x98, 0x9C,
    0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE,
    0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, 0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

constexpr bool same_position_code() {
  for (unsigned i = 0; i < 64; ++i)
    if (P_LEN[i] != pinstall::POSITION_CODE.upper_code_length[i] || P_CODE[i] != pinstall::POSITION_CODE.upper_code[i])
      return false;
  return true;
}
static_assert(same_position_code(), "the position code is the format's");

std::FILE* infile;
std::FILE* outfile;
unsigned long codesize = 0;

// The ring, with the first F - 1 bytes repeated behind it so that a key
// compares without wrapping.
unsigned char text_buf[N + F - 1];
int match_position, match_length;
// Children and parent of each ring position; lson/rson past N are the
// roots of the 256 trees, one per first byte.
int lson[N + 1], rson[N + 257], dad[N + 1];

void InitTree() {
  for (int i = N + 1; i <= N + 256; i++) rson[i] = NIL;
  for (int i = 0; i < N; i++) dad[i] = NIL;
}

// Enters position r, and finds the longest match for it on the way (the
// nearest of equal length); a node matching all F bytes is replaced by r.
void InsertNode(int r) {
  int i = 0;
  int cmp = 1;
  const unsigned char* key = &text_buf[r];
  int p = N + 1 + key[0];
  rson[r] = lson[r] = NIL;
  match_length = 0;
  for (;;) {
    if (cmp >= 0) {
      if (rson[p] != NIL) {
        p = rson[p];
      } else {
        rson[p] = r;
        dad[r] = p;
        return;
      }
    } else {
      if (lson[p] != NIL) {
        p = lson[p];
      } else {
        lson[p] = r;
        dad[r] = p;
        return;
      }
    }
    for (i = 1; i < F; i++)
      if ((cmp = key[i] - text_buf[p + i]) != 0) break;
    if (i > THRESHOLD) {
      if (i > match_length) {
        match_position = ((r - p) & (N - 1)) - 1;
        if ((match_length = i) >= F) break;
      }
      if (i == match_length) {
        const int c = ((r - p) & (N - 1)) - 1;
        if (c < match_position) match_position = c;
      }
    }
  }
  dad[r] = dad[p];
  lson[r] = lson[p];
  rson[r] = rson[p];
  dad[lson[p]] = r;
  dad[rson[p]] = r;
  if (rson[dad[p]] == p)
    rson[dad[p]] = r;
  else
    lson[dad[p]] = r;
  dad[p] = NIL;
}

void DeleteNode(int p) {
  int q;
  if (dad[p] == NIL) return;
  if (rson[p] == NIL) {
    q = lson[p];
  } else if (lson[p] == NIL) {
    q = rson[p];
  } else {
    q = lson[p];
    if (rson[q] != NIL) {
      do {
        q = rson[q];
      } while (rson[q] != NIL);
      rson[dad[q]] = lson[q];
      dad[lson[q]] = dad[q];
      lson[q] = lson[p];
      dad[lson[p]] = q;
    }
    rson[q] = rson[p];
    dad[rson[p]] = q;
  }
  dad[q] = dad[p];
  if (rson[dad[p]] == p)
    rson[dad[p]] = q;
  else
    lson[dad[p]] = q;
  dad[p] = NIL;
}

// Code bits, most significant first: putbuf holds putlen of them at its top.
unsigned short putbuf = 0;
unsigned char putlen = 0;

// Appends the top `l` bits of the 16-bit `c`.
void Putcode(int l, unsigned c) {
  putbuf = static_cast<unsigned short>(putbuf | (c >> putlen));
  if ((putlen = static_cast<unsigned char>(putlen + l)) >= 8) {
    std::putc(putbuf >> 8, outfile);
    if ((putlen = static_cast<unsigned char>(putlen - 8)) >= 8) {
      std::putc(putbuf & 0xFF, outfile);
      codesize += 2;
      putlen = static_cast<unsigned char>(putlen - 8);
      putbuf = static_cast<unsigned short>(c << (l - putlen));
    } else {
      putbuf = static_cast<unsigned short>(putbuf << 8);
      codesize++;
    }
  }
}

// Sends the path from the root to the symbol's leaf. The path is gathered
// from the leaf upward into 16 bits, as the 1988 program does; a code
// longer than that would lose its first bits there, so the rest of it is
// sent from a second word behind them (the corpus's deepest codes exceed
// 16 bits, and the yardstick must stay a stream that decodes).
void EncodeChar(unsigned c) {
  unsigned i = 0;
  unsigned high = 0;
  int j = 0;
  int k = prnt[c + T];
  do {
    high = (high >> 1) | ((i & 1u) << 15);  // the bit about to leave i
    i >>= 1;
    if (k & 1) i += 0x8000;
    j++;
  } while ((k = prnt[k]) != R);
  Putcode(j > 16 ? 16 : j, i);
  if (j > 16) Putcode(j - 16, high);
  update(c);
}

void EncodePosition(unsigned c) {
  const unsigned i = c >> 6;
  Putcode(P_LEN[i], static_cast<unsigned>(P_CODE[i]) << 8);
  Putcode(6, (c & 0x3F) << 10);
}

void EncodeEnd() {
  if (putlen) {
    std::putc(putbuf >> 8, outfile);
    codesize++;
  }
}

unsigned long Encode() {
  int i, c, len, r, s, last_match_length;
  unsigned long textsize = 0;
  StartHuff();
  InitTree();
  s = 0;
  r = N - F;
  for (i = s; i < r; i++) text_buf[i] = ' ';
  for (len = 0; len < F && (c = std::getc(infile)) != EOF; len++) text_buf[r + len] = static_cast<unsigned char>(c);
  textsize = static_cast<unsigned long>(len);
  if (len == 0) return 0;
  for (i = 1; i <= F; i++) InsertNode(r - i);
  InsertNode(r);
  do {
    if (match_length > len) match_length = len;
    if (match_length <= THRESHOLD) {
      match_length = 1;
      EncodeChar(text_buf[r]);
    } else {
      EncodeChar(static_cast<unsigned>(255 - THRESHOLD + match_length));
      EncodePosition(static_cast<unsigned>(match_position));
    }
    last_match_length = match_length;
    for (i = 0; i < last_match_length && (c = std::getc(infile)) != EOF; i++) {
      DeleteNode(s);
      text_buf[s] = static_cast<unsigned char>(c);
      if (s < F - 1) text_buf[s + N] = static_cast<unsigned char>(c);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      InsertNode(r);
    }
    textsize += static_cast<unsigned long>(i);
    while (i++ < last_match_length) {
      DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) InsertNode(r);
    }
  } while (len > 0);
  EncodeEnd();
  return textsize;
}

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lzhuf1988_encode INPUT OUTPUT\n");
    return 2;
  }
  infile = std::fopen(argv[1], "rb");
  outfile = std::fopen(argv[2], "wb");
  if (infile == nullptr || outfile == nullptr) {
    std::perror("lzhuf1988_encode");
    return 1;
  }
  const double start = cpu_seconds();
  const unsigned long textsize = Encode();
  const bool written = std::fclose(outfile) == 0;
  const double cpu = cpu_seconds() - start;
  std::fclose(infile);
  if (!written) {
    std::perror("lzhuf1988_encode");
    return 1;
  }
  std::printf("input %lu packed %lu cpu %.3f\n", textsize, codesize, cpu);
  return 0;
}
