// Drive space in DOS terms, and DOS file stamps on host files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "disk_files_fixture.h"
#include "platform/disk_files.h"
#include "platform/dos_disk_free.h"
#include "platform/drive_map.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace pinstall;

namespace {

// Compares the four fields one at a time, each labelled with the case, so a failure names the case
// and the field.
void expect_disk_free(const DiskFree& actual, const DiskFree& expected, const std::string& where) {
  EXPECT_EQ(actual.sectors_per_cluster, expected.sectors_per_cluster) << where;
  EXPECT_EQ(actual.available_clusters, expected.available_clusters) << where;
  EXPECT_EQ(actual.bytes_per_sector, expected.bytes_per_sector) << where;
  EXPECT_EQ(actual.total_clusters, expected.total_clusters) << where;
}

// The host's block size and block counts as input. The expected DiskFree is in field order:
// sectors per cluster, available clusters, bytes per sector, total clusters.
struct SpaceCase {
  std::uint64_t block_size, available_blocks, total_blocks;
  DiskFree expected;
};

TEST(DiskFreeUnits, GrowClustersThenCapTheCounts) {
  // Traced cases: with 256-byte blocks, 100 blocks are 25600 bytes, which is 50 clusters of one
  // 512-byte sector. With 4096-byte blocks, 65536 blocks at 8 sectors would be 65536 clusters, one
  // over 65535, so the cluster doubles to 16 sectors and 32768 clusters. 300000 blocks are
  // 1228800000 bytes; at 32 sectors that is 75000 clusters, too many, so at 64 sectors it is
  // 37500. The total is capped at 65535. A 65536-byte block gives 128 sectors, because a cluster
  // is never smaller than a host block.
  const SpaceCase cases[] = {
      {512, 100, 200, {1, 100, 512, 200}},
      {256, 100, 100, {1, 50, 512, 50}},
      {1024, 10, 20, {2, 10, 512, 20}},
      {4096, 1000, 2000, {8, 1000, 512, 2000}},
      {4096, 65535, 65535, {8, 65535, 512, 65535}},
      {4096, 65536, 65536, {16, 32768, 512, 32768}},
      // About 1.2 GB free on a 40 GB disk: 32 KiB clusters, total capped.
      {4096, 300000, 10000000, {64, 37500, 512, 65535}},
      // A large disk reads as about 2 GB free, as DOS reports one.
      {4096, 40000000, 60000000, {64, 65535, 512, 65535}},
      {65536, 10, 20, {128, 10, 512, 20}},
  };
  // The label is block size and available count, which is enough to tell the cases apart.
  for (const SpaceCase& c : cases)
    expect_disk_free(dos_disk_free(c.block_size, c.available_blocks, c.total_blocks), c.expected,
                     std::to_string(c.block_size) + "/" + std::to_string(c.available_blocks));
}

class DiskFreeTest : public ScratchDriveC {};

// Drive 3 is C, with A counted as 1, the same numbering that current_drive and select_drive use.
TEST_F(DiskFreeTest, MeasuresAMappedDirectory) {
  DiskFree free = disk_free(3);
  struct statvfs measured;
  ASSERT_EQ(statvfs(scratch.path().c_str(), &measured), 0);
  // Free space as an unprivileged process sees it: f_bavail blocks of f_frsize bytes each.
  std::uint64_t actual = std::uint64_t{measured.f_bavail} * measured.f_frsize;
  std::uint64_t cluster = std::uint64_t{free.sectors_per_cluster} * free.bytes_per_sector;

  EXPECT_EQ(free.bytes_per_sector, 512);
  // x & (x - 1) clears the lowest set bit, so the result is zero only for a power of two.
  EXPECT_EQ(free.sectors_per_cluster & (free.sectors_per_cluster - 1), 0) << "a power of two";
  EXPECT_GE(cluster, std::uint64_t{measured.f_frsize});
  EXPECT_GE(free.total_clusters, free.available_clusters);
  constexpr std::uint64_t slack = 256u << 20;  // others write to this disk meanwhile
  // At the 64-sector (32 KiB) cluster, 65535 clusters come to about 2 GiB. More than 3 GiB free,
  // allowing for the slack, must therefore cap the count. The cluster must be 32 KiB, or the host
  // block if that is larger.
  if (actual > (std::uint64_t{3} << 30)) {
    EXPECT_EQ(free.available_clusters, 65535);
    EXPECT_EQ(cluster, std::max<std::uint64_t>(32768, measured.f_frsize));
  } else {
    // The tolerance is one cluster, for the count rounding down, plus the slack for writes by
    // other processes in between.
    EXPECT_NEAR(static_cast<double>(free.available_clusters * cluster), static_cast<double>(actual),
                static_cast<double>(cluster + slack));
  }
}

// Drive 4 (D) is usable. Drive 5 (E) is mapped to a directory that no longer exists, 6 (F) is
// unmapped, and 0, 27 and -1 are outside A to Z. Every one of these must answer {65535, 0, 0, 0}.
TEST_F(DiskFreeTest, AnUnusableDriveAnswers65535) {
  ASSERT_TRUE(map_drive('D', scratch.path().c_str()));
  fs::create_directory(scratch / "gone");
  ASSERT_TRUE(map_drive('E', (scratch / "gone").c_str()));
  fs::remove(scratch / "gone");
  for (int drive : {0, 5, 6, 27, -1}) expect_disk_free(disk_free(drive), {65535, 0, 0, 0}, std::to_string(drive));
  EXPECT_EQ(disk_free(4).bytes_per_sector, 512);
}

// A zone with summer time, so that a stamp must be read with the rules of
// its own day.
class FileTimeTest : public ScratchDriveC {
 protected:
  // TZ and whether it was set at all are saved, so TearDown can either restore or unset it. tzset
  // makes localtime_r use the summer-time zone set below.
  void SetUp() override {
    ScratchDriveC::SetUp();
    const char* zone = std::getenv("TZ");
    saved_zone = zone != nullptr ? zone : "";
    had_zone = zone != nullptr;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    test_support::write_file(scratch / "F.TXT", test_support::bytes_of("x"));
  }
  // The zone is restored before the base TearDown closes the streams and restores the working
  // directory.
  void TearDown() override {
    if (had_zone) setenv("TZ", saved_zone.c_str(), 1); else unsetenv("TZ");
    tzset();
    ScratchDriveC::TearDown();
  }
  // Stamps F.TXT through a read-only stream, as extraction does.
  int stamp(std::uint16_t dos_time, std::uint16_t dos_date) {
    // Mode "r" opens read-only, so set_file_time has to stamp the file by its handle and not need
    // write access.
    Stream* stream = open_stream("C:\\F.TXT", "r");
    EXPECT_NE(stream, nullptr);
    int result = set_file_time(stream_handle(stream), dos_time, dos_date);
    close_stream(stream);
    return result;
  }
  struct stat file_status() {
    struct stat info {};
    EXPECT_EQ(stat((scratch / "F.TXT").c_str(), &info), 0);
    return info;
  }

  std::string saved_zone;
  bool had_zone = false;
};

struct Stamp {
  int year, month, day, hour, minute, second;
  // Hour goes in bits 11 to 15, minute in bits 5 to 10, and seconds halved in bits 0 to 4. For
  // example, 14:35:58 gives 14<<11 | 35<<5 | 29 = 28672 + 1120 + 29 = 29821.
  std::uint16_t dos_time() const { return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2); }
  // Year minus 1980 goes in bits 9 to 15, month in bits 5 to 8, and day in bits 0 to 4. For
  // example, 1994-07-15 gives 14<<9 | 7<<5 | 15 = 7168 + 224 + 15 = 7407.
  std::uint16_t dos_date() const { return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day); }
};

TEST_F(FileTimeTest, StampsReadBackInLocalTime) {
  // The same clock time in summer and in winter, the first DOS day, a leap day, and the last year
  // the 7-bit field holds (1980 + 127 = 2107). The last is 03:30 on the day summer time begins in
  // this zone.
  const Stamp stamps[] = {{1994, 7, 15, 14, 35, 58}, {1994, 1, 15, 14, 35, 58}, {1980, 1, 1, 0, 0, 0},
                          {1996, 2, 29, 12, 0, 0},   {2107, 12, 31, 23, 59, 58}, {2024, 3, 31, 3, 30, 0}};
  for (const Stamp& s : stamps) {
    ASSERT_EQ(stamp(s.dos_time(), s.dos_date()), 0) << s.year << "-" << s.month << "-" << s.day;
    struct stat info = file_status();
    // set_file_time sets the access time to the same instant as the modification time.
    EXPECT_EQ(info.st_atime, info.st_mtime);
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    EXPECT_EQ((std::array{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec}),
              (std::array{s.year, s.month, s.day, s.hour, s.minute, s.second}))
        << s.year << "-" << s.month << "-" << s.day;
  }
}

TEST_F(FileTimeTest, ImpossibleFieldsLeaveTheFileAlone) {
  const Stamp good{1994, 7, 15, 14, 35, 58};
  ASSERT_EQ(stamp(good.dos_time(), good.dos_date()), 0);
  std::time_t before = file_status().st_mtime;
  // Each case has a field that fits its bit width but names no real moment: month 0 or 13, day 0,
  // 30 February, 29 February in 1995, 31 April, hour 24 or 31, or minute or second 60.
  const Stamp impossible[] = {{1994, 0, 15, 12, 0, 0},  {1994, 13, 15, 12, 0, 0}, {1994, 7, 0, 12, 0, 0},
                              {1994, 2, 30, 12, 0, 0},  {1995, 2, 29, 12, 0, 0},  {1994, 4, 31, 12, 0, 0},
                              {1994, 7, 15, 24, 0, 0},  {1994, 7, 15, 31, 0, 0},  {1994, 7, 15, 12, 60, 0},
                              {1994, 7, 15, 12, 0, 60}};
  for (const Stamp& s : impossible) {
    EXPECT_EQ(stamp(s.dos_time(), s.dos_date()), -1)
        << s.year << "-" << s.month << "-" << s.day << " " << s.hour << ":" << s.minute << ":" << s.second;
    // A refused stamp must not change the file's time at all, even partly.
    EXPECT_EQ(file_status().st_mtime, before);
  }
  // An invalid handle is refused in the same way.
  EXPECT_EQ(set_file_time(-1, good.dos_time(), good.dos_date()), -1);
}

}  // namespace
