// Writes the seed corpora of the fuzz targets, each input built by our own
// archive writer and encoder: make_fuzz_seeds DIRECTORY makes
// DIRECTORY/reader, DIRECTORY/decoder, DIRECTORY/install and
// DIRECTORY/pellarc.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pellarc/archive_writer.h"
#include "codec/lzhuf_encoder.h"
#include "support/small_product.h"

namespace fs = std::filesystem;
using pellarc::Bytes;

namespace {

Bytes text(const std::string& value) { return {value.begin(), value.end()}; }

// Files for the decoder: mostly a few letters, so that they compress;
// `mix` adds rarer bytes.
Bytes patterned(std::size_t size, unsigned mix = 16) {
  Bytes bytes(size);
  std::uint32_t value = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    value = value * 1103515245u + 12345u;
    const unsigned pick = (value >> 16) % mix;
    bytes[i] = static_cast<std::uint8_t>(pick < 16 ? "AAAABBBCCDEFGH\r\n"[pick] : pick);
  }
  return bytes;
}

pellarc::ArchiveSpec product(std::uint16_t format_version = pinstall::NOTES_FORMAT_VERSION) {
  return test_support::small_product(format_version);
}

Bytes with_control(std::uint8_t control, const Bytes& rest) {
  Bytes bytes{control};
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

void put_u16(Bytes& bytes, std::size_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void seed(const fs::path& directory, const std::string& name, const Bytes& bytes) {
  fs::create_directories(directory);
  pellarc::write_bytes(directory / name, bytes);
}

// Volume files in the reader's input form: the control byte, the length of
// every file but the last, then all files' bytes.
Bytes volume_input(std::uint8_t flags, const std::vector<Bytes>& volumes) {
  Bytes bytes{static_cast<std::uint8_t>(flags | (volumes.size() - 1))};
  for (std::size_t i = 0; i + 1 < volumes.size(); ++i) put_u16(bytes, volumes[i].size());
  for (const Bytes& volume : volumes) bytes.insert(bytes.end(), volume.begin(), volume.end());
  return bytes;
}

void reader_seeds(const fs::path& directory) {
  const Bytes archive = pellarc::build_archive(product());
  seed(directory, "one-file", volume_input(0, {archive}));
  seed(directory, "one-file-byte-reader", volume_input(8, {archive}));
  seed(directory, "format-4", volume_input(0, {pellarc::build_archive(product(4))}));
  const Bytes exe = pellarc::self_extracting(pellarc::mz_stub(1000), archive);
  seed(directory, "self-extracting", volume_input(4, {exe}));

  pellarc::VolumeCut cut;
  cut.file_lengths = {300, archive.size() / 2};
  seed(directory, "three-volumes", volume_input(8, pellarc::cut_volumes(archive, cut)));
  pellarc::VolumeCut sized;
  sized.volume_size = static_cast<std::int32_t>(archive.size() / 3 + 1);
  seed(directory, "volume-size", volume_input(0, pellarc::cut_volumes(archive, sized)));
  pellarc::VolumeCut missing = cut;
  missing.stored_volume_count = 4;  // the fourth file is never there: the disk prompt
  std::vector<Bytes> three = pellarc::cut_volumes(archive, missing);
  three.pop_back();
  seed(directory, "missing-volume", volume_input(16, three));
}

// Two entries in the decoder target's form: the mode, both sizes, the
// split, the buffer size (mode 0) or the first volume's length (mode 2),
// then both packed streams.
Bytes decoder_input(std::uint8_t mode, const Bytes& first, const Bytes& second, std::size_t last_control) {
  const Bytes packed_first = pellarc::lzhuf_encode(first);
  const Bytes packed_second = pellarc::lzhuf_encode(second, pellarc::LzhufParse::greedy);
  Bytes bytes{mode};
  put_u16(bytes, first.size());
  put_u16(bytes, second.size());
  put_u16(bytes, packed_first.size());
  if (mode == 0) {
    bytes.push_back(static_cast<std::uint8_t>(last_control));
  } else {
    put_u16(bytes, last_control);
  }
  bytes.insert(bytes.end(), packed_first.begin(), packed_first.end());
  bytes.insert(bytes.end(), packed_second.begin(), packed_second.end());
  return bytes;
}

// The target decodes at most 1,280 bytes an input, so every pair of
// entries here stays within that.
void decoder_seeds(const fs::path& directory) {
  const Bytes files[] = {text("Star Pilot\r\nFly safely.\r\n"), patterned(700), patterned(500, 256),
                         Bytes(300, ' ')};
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const Bytes& next = files[(i + 1) % std::size(files)];
    const std::string number = std::to_string(i);
    seed(directory, "decode-" + number, decoder_input(0, files[i], next, i * 60));
    seed(directory, "archive-reader-" + number, decoder_input(2, files[i], next, 100 + i * 150));
    // Modes 1, 4 and 7: the greedy, lazy and optimal parse.
    seed(directory, "round-trip-" + number, with_control(static_cast<std::uint8_t>(1 + 3 * (i % 3)), files[i]));
  }
  // A first entry past the progress report at 1,024 bytes.
  seed(directory, "decode-progress", decoder_input(0, patterned(1100, 256), text("tail"), 255));
  seed(directory, "archive-reader-progress", decoder_input(2, patterned(1100), text("tail"), 400));
}

void install_seeds(const fs::path& directory) {
  const Bytes archive = pellarc::build_archive(product());
  seed(directory, "auto", with_control(0, archive));
  seed(directory, "auto-root", with_control(1, archive));
  seed(directory, "interactive-yes-this-product", with_control(3 | 16, archive));
  seed(directory, "interactive-no-other-files", with_control(3 | 4 | 8, archive));
  seed(directory, "auto-other-files", with_control(8, archive));
  seed(directory, "format-4", with_control(0, pellarc::build_archive(product(4))));
  pellarc::ArchiveSpec empty = product();
  empty.entries.clear();
  seed(directory, "no-entries", with_control(0, pellarc::build_archive(empty)));
}

// The reader's volume inputs, once for each verb (control bits 3-5).
void pellarc_seeds(const fs::path& directory) {
  const Bytes archive = pellarc::build_archive(product());
  pellarc::VolumeCut cut;
  cut.file_lengths = {700};
  const std::vector<Bytes> two = pellarc::cut_volumes(archive, cut);
  const char* verbs[] = {"test", "list", "info", "extract"};
  for (std::uint8_t verb = 0; verb < 4; ++verb) {
    const auto flags = static_cast<std::uint8_t>(verb << 3);
    seed(directory, std::string(verbs[verb]) + "-one-file", volume_input(flags, {archive}));
    seed(directory, std::string(verbs[verb]) + "-two-volumes-json", volume_input(flags | 32, two));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIRECTORY\n");
    return 2;
  }
  const fs::path root = argv[1];
  // Seeds an earlier version wrote go: each directory holds exactly these.
  for (const char* target : {"reader", "decoder", "install", "pellarc"}) fs::remove_all(root / target);
  reader_seeds(root / "reader");
  decoder_seeds(root / "decoder");
  install_seeds(root / "install");
  pellarc_seeds(root / "pellarc");
  return 0;
}
