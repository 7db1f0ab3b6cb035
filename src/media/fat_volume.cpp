// FAT12/FAT16 reading (being written).
#include "media/fat_volume.h"

namespace media {

bool FatEntry::is_directory() const { return (attributes & 0x10) != 0; }
bool FatVolume::mount(ImageBytes&) { return false; }
void FatVolume::unmount() { image_ = nullptr; }
bool FatVolume::find(std::string_view, FatEntry&) { return false; }
bool FatVolume::open_directory(std::string_view, DirectoryCursor&) { return false; }
bool FatVolume::next_entry(DirectoryCursor&, FatEntry&) { return false; }
bool FatVolume::open_file(const FatEntry&, FatFile&) { return false; }
std::size_t FatVolume::read(FatFile&, void*, std::size_t) { return 0; }
bool FatVolume::seek(FatFile&, std::uint32_t) { return false; }
FreeSpace FatVolume::free_space() const { return {}; }

}  // namespace media
