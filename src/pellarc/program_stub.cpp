/*
 * Loads a self-extracting archive's program stub, decides whether it is ELF or MZ, and measures
 * the image its header describes. The file is accepted only when its length is exactly that image.
 * The whole file is read into memory first. The kind test, the measurement and the two length
 * comparisons then follow in that order, each failure throwing a file_error that names the file.
 */
#include "pellarc/program_stub.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "archive/archive_reader.h"
#include "archive/elf_image.h"
#include "pellarc/tool_error.h"

namespace pellarc {
namespace {

// mz_image_length reads only these first six bytes, so a shorter file must be refused before it is
// called.
constexpr std::size_t MZ_HEADER_USED = 6;  // signature, last-page bytes, pages

bool has_mz_signature(const Bytes& file) {
  // Both byte orders of the DOS executable signature are accepted.
  return file.size() >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
}

}  // namespace

ProgramStub load_program_stub(const std::filesystem::path& file) {
  const std::string name = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw file_error(name, std::string("cannot be opened as a program stub: ") + std::strerror(errno));
  ProgramStub stub;
  stub.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw file_error(name, "cannot be read");

  std::uint64_t image_length = 0;
  if (pinstall::starts_with_elf_magic(stub.image.data(), stub.image.size())) {
    std::uint32_t length = 0;
    if (!pinstall::elf_image_length(stub.image.data(), stub.image.size(), length))
      throw file_error(name,
                       "is an ELF file whose image length cannot be measured "
                       "(it needs a little-endian header and a section header table)");
    stub.kind = StubKind::elf;
    image_length = length;
  } else if (has_mz_signature(stub.image) && stub.image.size() >= MZ_HEADER_USED) {
    stub.kind = StubKind::mz;
    image_length = pinstall::mz_image_length(stub.image.data());
  } else {
    throw file_error(name, "is not a program stub (neither an MZ nor an ELF executable)");
  }

  // Both directions are refused. A header claiming 4096 bytes in a 4000-byte file is too short; a
  // 4096-byte image in a 5000-byte file leaves 904 trailing bytes.
  if (image_length > stub.image.size())
    throw file_error(name, "is shorter than its header says: image of " + std::to_string(image_length) +
                               " bytes, file of " + std::to_string(stub.image.size()));
  if (image_length < stub.image.size())
    throw file_error(name, "has " + std::to_string(stub.image.size() - image_length) +
                               " bytes behind its image (it already carries an archive or other data)");
  return stub;
}

}  // namespace pellarc
