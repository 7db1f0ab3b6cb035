// The changers of the image drives, in static slots: a slot is built when
// its drive is mapped (at start-up), never while files are installed.
#include "platform/image_drives.h"

#include <array>
#include <optional>
#include <utility>

#include "media/image_changer.h"
#include "platform/image_source.h"

namespace pinstall {

namespace {

constexpr int DRIVE_COUNT = 26;

struct ImageDrive {
  std::optional<media::ImageChanger> changer;
  std::uint32_t generation = 0;
};

// Defined before the drives in this one file, so that it outlives their
// changers when the program ends.
HostImageOpener opener;
std::array<ImageDrive, DRIVE_COUNT> image_drives;

ImageDrive* slot(char letter) {
  const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  return (upper >= 'A' && upper <= 'Z') ? &image_drives[static_cast<std::size_t>(upper - 'A')] : nullptr;
}

media::ImageChanger* changer_of(char letter) {
  ImageDrive* drive = slot(letter);
  return drive != nullptr && drive->changer ? &*drive->changer : nullptr;
}

}  // namespace

void load_image_drive(char letter, std::vector<std::string> host_paths) {
  ImageDrive* drive = slot(letter);
  if (drive == nullptr) return;
  drive->changer.reset();  // its image closes before the new set opens one
  drive->changer.emplace(opener, std::move(host_paths));
  ++drive->generation;
}

void unload_image_drive(char letter) {
  ImageDrive* drive = slot(letter);
  if (drive == nullptr || !drive->changer) return;
  drive->changer.reset();
  ++drive->generation;
}

void unload_image_drives() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) unload_image_drive(letter);
}

media::FatVolume* inserted_volume(char letter) {
  media::ImageChanger* changer = changer_of(letter);
  return changer != nullptr ? changer->inserted() : nullptr;
}

std::uint32_t image_drive_generation(char letter) {
  const ImageDrive* drive = slot(letter);
  return drive != nullptr ? drive->generation : 0;
}

bool insert_image_holding(char letter, const char* image_path) {
  media::ImageChanger* changer = changer_of(letter);
  if (changer == nullptr) return false;
  const std::size_t before = changer->inserted_index();
  const bool had_volume = changer->inserted() != nullptr;
  const bool found = changer->insert_holding(image_path);
  // Kept only when the inserted, readable image held the file already.
  if (!(found && had_volume && changer->inserted_index() == before)) ++slot(letter)->generation;
  return found;
}

void insert_next_image(char letter) {
  media::ImageChanger* changer = changer_of(letter);
  if (changer == nullptr) return;
  changer->insert_next();
  ++slot(letter)->generation;
}

}  // namespace pinstall
