// pellarc create: the files of an input directory and a product
// description become an archive, a self-extracting file, or volume files.
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "pellarc/archive_writer.h"
#include "media/fat_image_writer.h"
#include "pellarc/diagnostics.h"
#include "pellarc/diskette_set.h"
#include "pellarc/dos_names.h"
#include "pellarc/input_tree.h"
#include "codec/lzhuf_encoder.h"
#include "pellarc/product_file.h"
#include "pellarc/program_stub.h"
#include "pellarc/tool_error.h"
#include "pellarc/verbs.h"
#include "pellarc/volume_sizes.h"

namespace pellarc {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t VOLUME_DIGITS = 3;
constexpr int MAX_VOLUMES = 255;  // volume_count is one byte

// "\NAME" from the input directory's own name when that is a DOS name.
std::string default_install_directory(const fs::path& input_directory) {
  std::error_code error;
  fs::path full = fs::weakly_canonical(input_directory, error);
  if (error) full = input_directory;
  const std::string name = full.filename().string();
  if (name.empty() || dos_name_problem(name)) return "\\PRODUCT";
  // Appended rather than "\\" + name: g++ 12 warns falsely (-Wrestrict) on that form.
  std::string directory = "\\";
  return directory.append(dos_upper(name));
}

Bytes read_input_file(const InputFile& file) {
  std::ifstream in(file.host_path, std::ios::binary);
  if (!in) throw file_error(file.host_path.string(), std::string("cannot be opened: ") + std::strerror(errno));
  Bytes data(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) throw file_error(file.host_path.string(), std::string("cannot be read: ") + std::strerror(errno));
  // A short read and a file that changed since the scan look alike.
  if (data.size() != file.size) throw file_error(file.host_path.string(), "changed while it was read");
  return data;
}

// The LZHUF parse that --fast, --best or neither asks for.
LzhufParse parse_of(const CreateOptions& options) {
  if (options.best) return LzhufParse::best;
  return options.fast ? LzhufParse::greedy : LzhufParse::optimal;
}

// The entry, compressed when the method says so; `auto` keeps the
// compressed form only when it is smaller.
EntrySpec entry_of(const InputFile& file, const std::string& method, LzhufParse parse) {
  EntrySpec entry;
  entry.name = file.name;
  entry.subdirectory_1 = file.subdirectory_1;
  entry.subdirectory_2 = file.subdirectory_2;
  entry.file_time = file.stamp.file_time;
  entry.file_date = file.stamp.file_date;
  entry.data = read_input_file(file);
  if (method == "stored") return entry;
  Bytes packed = lzhuf_encode(entry.data, parse);
  if (method == "lzhuf" || packed.size() < entry.data.size()) {
    entry.method = pinstall::METHOD_LZHUF;
    entry.packed_payload = std::move(packed);  // encoded once, stored as it is
  }
  return entry;
}

bool ends_with_exe(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".EXE") == 0;
}

// `output` is the archive's host path, or its name on the first diskette.
void check_output_name(const std::string& output, const ProgramStub* stub, bool cut) {
  if (stub != nullptr && stub->kind == StubKind::mz && !ends_with_exe(output))
    throw file_error(output,
                     "a self-extracting file with an MZ stub must be named *.EXE "
                     "(only then is the archive looked for behind its image)");
  const std::string name = fs::path(output).filename().string();
  if (cut && name.size() < VOLUME_DIGITS)
    throw file_error(output,
                     "the name of a cut archive needs at least 3 characters "
                     "(they become 002, 003, ... in the names of its volumes)");
  // The installer finds volume n by replacing the last three characters:
  // unless they are an extension, they are part of the name.
  if (cut && (name.size() < VOLUME_DIGITS + 2 || name[name.size() - VOLUME_DIGITS - 1] != '.'))
    throw file_error(output,
                     "the last three characters of the name of a cut archive are replaced by the volume "
                     "number (volume 2 would be " + fs::path(volume_file_name(output, 2)).filename().string() +
                         "); give it a three-letter extension, as in GAME.PLC or GAME.EXE");
}

// The files create writes: the archive and the volume names it may have,
// or the diskette images, which are never stored even when they lie in
// the input.
std::vector<fs::path> own_files(const CreateOptions& options) {
  std::vector<fs::path> files;
  if (!options.images.empty()) {
    for (int number = 1; number <= MAX_VOLUMES; ++number) files.push_back(diskette_image_path(options.images, number));
    return files;
  }
  files.emplace_back(options.output);
  if (fs::path(options.output).filename().string().size() >= VOLUME_DIGITS)
    for (int number = 2; number <= MAX_VOLUMES; ++number) files.emplace_back(volume_file_name(options.output, number));
  return files;
}

// Where the volumes go: beside the archive's path, or onto diskette images.
struct VolumeTarget {
  const media::DisketteGeometry* diskette = nullptr;  // set with --images
  std::string first_name;                             // the archive's name on the first diskette
};

void write_output(const CreateOptions& options, const Bytes& archive, const ProgramStub* stub,
                  std::optional<std::int32_t> volume_size, const VolumeTarget& target) {
  const Bytes no_image;
  const Bytes& image = stub != nullptr ? stub->image : no_image;
  if (!volume_size) {
    write_bytes(options.output, self_extracting(image, archive));
    return;
  }
  if (image.size() >= static_cast<std::size_t>(*volume_size))
    throw file_error(options.sfx_stub, "its " + std::to_string(image.size()) +
                                           " bytes leave no room for the archive in a volume of " +
                                           std::to_string(*volume_size) + " bytes");
  std::vector<Bytes> volumes;
  try {
    volumes = cut_volumes(archive, VolumeCut{image, *volume_size, {}, std::nullopt, std::nullopt});
  } catch (const std::invalid_argument&) {
    throw file_error(options.output, "the archive would need more than 255 volumes of " +
                                         std::to_string(*volume_size) + " bytes");
  }
  const std::string& first = target.diskette != nullptr ? target.first_name : options.output;
  for (std::size_t number = 2; number <= volumes.size(); ++number)
    if (volume_file_name(first, static_cast<int>(number)) == first)
      throw file_error(first, "its volume " + std::to_string(number) + " would have the same name");
  if (target.diskette != nullptr)
    write_diskette_set(options.images, *target.diskette, target.first_name, volumes);
  else
    write_volumes(options.output, volumes);
}

}  // namespace

int run_create(const CreateOptions& options) {
  std::optional<std::int32_t> volume_size;
  VolumeTarget target;
  if (!options.images.empty()) {
    // Each volume fills at most a blank diskette of the kind named.
    target.diskette = media::find_diskette_geometry(options.volume_size);
    if (target.diskette == nullptr)
      throw ToolError("--images needs --volume-size 360K, 720K, 1.2M or 1.44M: the kind of diskette" +
                      (options.volume_size.empty() ? std::string() : std::string(", not ") + options.volume_size));
    volume_size = static_cast<std::int32_t>(media::blank_capacity(*target.diskette));
    target.first_name = diskette_file_name(options.output);
  } else if (!options.volume_size.empty()) {
    volume_size = parse_volume_size(options.volume_size);
    if (!volume_size)
      throw ToolError("--volume-size " + options.volume_size +
                      ": give bytes (1 to 2147483647) or one of 360K, 720K, 1.2M, 1.44M");
  }

  std::vector<std::string> problems;
  const std::vector<InputFile> files =
      scan_input_tree(options.input_directory, InputExclusions{options.excludes, own_files(options)}, problems);
  ProductDescription description = default_product(default_install_directory(options.input_directory));
  if (!options.product_file.empty())
    apply_product_file(options.product_file, options.format_version, description, problems);
  if (problems.empty() && description.product.product_name.empty())
    report_warning("product_name is empty: the installer's screens then have no product to name, and its "
                   "error report speaks of the installer itself");
  if (!problems.empty()) {
    for (const std::string& problem : problems) report_problem(problem);
    return finish_with_summary(problems.size(), "problem", "problems", "in the input; no archive written");
  }

  std::optional<ProgramStub> stub;
  if (!options.sfx_stub.empty()) stub = load_program_stub(options.sfx_stub);
  check_output_name(target.diskette != nullptr ? target.first_name : options.output, stub ? &*stub : nullptr,
                    volume_size.has_value());

  ArchiveSpec blueprint;
  blueprint.format_version = options.format_version;
  blueprint.product = description.product;
  blueprint.notes = description.notes;
  for (const InputFile& file : files) blueprint.entries.push_back(entry_of(file, options.method, parse_of(options)));
  try {
    const Bytes archive = build_archive(blueprint);
    write_output(options, archive, stub ? &*stub : nullptr, volume_size, target);
  } catch (const std::length_error& error) {
    throw file_error(options.output, error.what());
  } catch (const ToolError&) {
    throw;
  } catch (const std::runtime_error& error) {  // the writer could not write a file
    throw ToolError(error.what());
  }
  // A self-extracting file can be run like its stub.
  if (stub && target.diskette == nullptr) {
    std::error_code ignored;
    fs::permissions(options.output, fs::status(options.sfx_stub, ignored).permissions(),
                    fs::perm_options::replace, ignored);
  }
  return EXIT_SUCCESS_STATUS;
}

}  // namespace pellarc
