/*
 * Tests the sound layer against the headless host, which records each sound played as an entry
 * with a size and a checksum. Beeps are recorded with size -1 minus the beep kind. Generated WAVE
 * resources are fetched from the resource container and checked field by field against the 44-byte
 * PCM header. SYS_ScaleWave is tested on hand-built waves for its in-place volume scaling. A last
 * test runs the SDL host on its dummy driver.
 */
#include "tests/machine/library_fixture.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/host/sdl/sdl_host.h"
#include "vesk/plat_src/machine/sound.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The body of a WAVE resource, or empty when it is missing.
std::vector<uint8_t> wave(uint32_t id) {
    // The body is copied into a vector before RES_Release, so the result does not depend on the
    // resource staying held.
    ResEntry* res = nullptr;
    const uint8_t* body = static_cast<const uint8_t*>(RES_Get(&res, FCC("WAVE"), id));
    if (!body) return {};
    std::vector<uint8_t> out(body, body + RES_Size(res));
    RES_Release(&res);
    return out;
}

// Reads a little-endian integer of `bytes` bytes at `at` by shifting in bytes from the highest
// address down; for example, {0x01, 0x02} read as 2 bytes gives 0x0201.
uint32_t le(const std::vector<uint8_t>& w, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | w[at + static_cast<size_t>(i)];
    return v;
}

class SoundTest : public LibraryTest {
  protected:
    // Click volume and the no-sound switch are reset here because tests change them, so every test
    // starts from volume 100 with sound on.
    void TearDown() override {
        SYS_SetClickVolume(100);
        SYS_SetNoSound(false);
        LibraryTest::TearDown();
    }
    std::vector<HeadlessHost::Sound>& sounds() { return HEADLESS().sounds; }
};

// The offsets checked are those of the canonical header: RIFF size at 4 equals the total size
// minus 8, format at 20, channels at 22, rate at 24, bits per sample at 34, and "data" with its
// length at 36 and 40.
TEST_F(SoundTest, GeneratedWavesHaveTheirFormats) {
    struct Case {
        uint32_t id;
        uint32_t bits;
        uint32_t minBytes;
        uint32_t maxBytes;
    } cases[] = {
        {kWaveClick, 16, 124, 124},
        {kWaveAlarm, 8, 29000, 30500}, // about 1.35 s at 22050 samples a second
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> w = wave(c.id);
        ASSERT_GE(w.size(), 44u) << "WAVE " << c.id << " is missing from the container";
        EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le(w, 4, 4), w.size() - 8);
        EXPECT_EQ(le(w, 20, 2), 1u); // PCM
        EXPECT_EQ(le(w, 22, 2), 1u); // mono
        EXPECT_EQ(le(w, 24, 4), 22050u);
        EXPECT_EQ(le(w, 34, 2), c.bits);
        EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
        uint32_t bytes = le(w, 40, 4);
        EXPECT_GE(bytes, c.minBytes);
        EXPECT_LE(bytes, c.maxBytes);
        ASSERT_LE(44u + bytes, w.size());
        // Not silence.
        bool varies = false;
        // Every data byte after the first is compared with the first, and any difference proves
        // the wave is not constant.
        for (uint32_t i = 45; i < 44 + bytes; ++i)
            varies = varies || w[i] != w[44];
        EXPECT_TRUE(varies);
    }
}

// One alarm request plays the whole resource three times over.
TEST_F(SoundTest, AlarmPlaysItsWaveThreeTimes) {
    std::vector<uint8_t> alarm = wave(kWaveAlarm);
    ASSERT_FALSE(alarm.empty());
    EXPECT_EQ(SYS_PlaySound(soundAlarm), 0);
    ASSERT_EQ(sounds().size(), 3u);
    for (const auto& s : sounds())
        EXPECT_EQ(s.size, static_cast<int32_t>(alarm.size()));
}

TEST_F(SoundTest, AlarmWithoutItsResourceSoundsTheWarningBeepOnce) {
    // With no resources, the alarm falls back to beep kind 3, recorded as -4, and a click falls
    // back to kind 0, recorded as -1.
    RES_Stop(); // no resources at all
    EXPECT_EQ(SYS_PlaySound(soundAlarm), 0);
    ASSERT_EQ(sounds().size(), 1u);
    EXPECT_EQ(sounds()[0].size, -1 - 3);
    sounds().clear();
    EXPECT_EQ(SYS_PlaySound(soundClick), 0);
    ASSERT_EQ(sounds().size(), 1u);
    EXPECT_EQ(sounds()[0].size, -1 - 0);
}

// Sounds 1, 2 and 4 map to beep kinds 1, 2 and 4. Sounds 5 and -1 play nothing, yet every call
// still returns 0.
TEST_F(SoundTest, BeepsAndUnknownNumbers) {
    struct Case {
        int16_t sound;
        int32_t recorded; // -1 - beep kind; 0 for nothing
    } cases[] = {{1, -2}, {2, -3}, {4, -5}, {5, 0}, {-1, 0}};
    for (const Case& c : cases) {
        sounds().clear();
        EXPECT_EQ(SYS_PlaySound(c.sound), 0);
        if (c.recorded == 0) {
            EXPECT_TRUE(sounds().empty()) << c.sound;
        } else {
            ASSERT_EQ(sounds().size(), 1u) << c.sound;
            EXPECT_EQ(sounds()[0].size, c.recorded);
        }
    }
}

TEST_F(SoundTest, ClickFollowsVolumeAndTheNoSoundSwitch) {
    std::vector<uint8_t> click = wave(kWaveClick);
    ASSERT_FALSE(click.empty());
    // Volumes 100 and 50 both play the full click size, but the checksums differ, so the samples
    // were scaled rather than copied.
    SYS_PlaySound(soundClick);
    SYS_SetClickVolume(50);
    SYS_PlaySound(soundClick);
    ASSERT_EQ(sounds().size(), 2u);
    EXPECT_EQ(sounds()[0].size, static_cast<int32_t>(click.size()));
    EXPECT_EQ(sounds()[1].size, static_cast<int32_t>(click.size()));
    EXPECT_NE(sounds()[0].checksum, sounds()[1].checksum);

    sounds().clear();
    // Volume 0 plays nothing, and so does the no-sound switch at full volume.
    SYS_SetClickVolume(0);
    SYS_PlaySound(soundClick);
    SYS_SetClickVolume(100);
    SYS_SetNoSound(true);
    SYS_PlaySound(soundClick);
    EXPECT_TRUE(sounds().empty());
    // The switch is about clicks only.
    SYS_PlaySound(soundError);
    EXPECT_EQ(sounds().size(), 1u);
}

TEST_F(SoundTest, MachineWithoutSoundPlaysNothingAndCarriesOn) {
    // Without audio, every request still returns 0 and nothing is recorded.
    HEADLESS().has_audio = false;
    EXPECT_EQ(SYS_PlaySound(soundAlarm), 0);
    EXPECT_EQ(SYS_PlaySound(soundClick), 0);
    EXPECT_TRUE(sounds().empty());
}

TEST(ScaleWave, ScalesSixteenAndEightBitSamplesAndRefusesOthers) {
    auto make = [](int bits, std::vector<uint8_t> samples) {
        // Builds a 44-byte mono PCM header with the given bits per sample, followed by the
        // samples. The data length is stored in a single byte, so it assumes fewer than 256 sample
        // bytes.
        std::vector<uint8_t> w = {'R',
                                  'I',
                                  'F',
                                  'F',
                                  0,
                                  0,
                                  0,
                                  0,
                                  'W',
                                  'A',
                                  'V',
                                  'E',
                                  'f',
                                  'm',
                                  't',
                                  ' ',
                                  16,
                                  0,
                                  0,
                                  0,
                                  1,
                                  0,
                                  1,
                                  0,
                                  0x22,
                                  0x56,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  1,
                                  0,
                                  static_cast<uint8_t>(bits),
                                  0,
                                  'd',
                                  'a',
                                  't',
                                  'a',
                                  static_cast<uint8_t>(samples.size()),
                                  0,
                                  0,
                                  0};
        w.insert(w.end(), samples.begin(), samples.end());
        return w;
    };
    // The signed 16-bit samples are halved: 0x4000 becomes 0x2000, 0xC000 becomes 0xE000, and
    // 0x0001 becomes 0.
    std::vector<uint8_t> w16 = make(16, {0x00, 0x40, 0x00, 0xC0, 0x01, 0x00});
    ASSERT_TRUE(SYS_ScaleWave(w16.data(), static_cast<int32_t>(w16.size()), 50));
    EXPECT_EQ(std::vector<uint8_t>(w16.end() - 6, w16.end()),
              (std::vector<uint8_t>{0x00, 0x20, 0x00, 0xE0, 0x00, 0x00}));
    // The 8-bit samples are unsigned around 128, so halving moves 228 to 178 and 28 to 78 while
    // 128 stays.
    std::vector<uint8_t> w8 = make(8, {128, 228, 28});
    ASSERT_TRUE(SYS_ScaleWave(w8.data(), static_cast<int32_t>(w8.size()), 50));
    EXPECT_EQ(std::vector<uint8_t>(w8.end() - 3, w8.end()), (std::vector<uint8_t>{128, 178, 78}));

    // Only 8- and 16-bit samples are scaled; 24 bits is refused.
    std::vector<uint8_t> w24 = make(24, {1, 2, 3});
    EXPECT_FALSE(SYS_ScaleWave(w24.data(), static_cast<int32_t>(w24.size()), 50));
    std::vector<uint8_t> cut = make(16, {1, 2, 3, 4});
    cut[40] = 0xFF; // data length far past the end: only what is there is scaled
    // Volume 0 zeroes the four bytes that are actually present.
    EXPECT_TRUE(SYS_ScaleWave(cut.data(), static_cast<int32_t>(cut.size()), 0));
    EXPECT_EQ(std::vector<uint8_t>(cut.end() - 4, cut.end()), (std::vector<uint8_t>(4, 0)));
    const char junk[] = "RIFF\xff\xff\xff\xffWAVEfmt \xff\xff\xff\xff";
    std::vector<uint8_t> j(junk, junk + sizeof junk - 1);
    // An unreadable fmt header is refused, and so is a buffer of 6 bytes, too short for any
    // header.
    EXPECT_FALSE(SYS_ScaleWave(j.data(), static_cast<int32_t>(j.size()), 50));
    EXPECT_FALSE(SYS_ScaleWave(j.data(), 6, 50));
}

// The real audio path with SDL's dummy driver, which plays in real time.
class SdlAudioTest : public LibraryTest {};

TEST_F(SdlAudioTest, PlaysAWaveAndRefusesGarbage) {
    // Overwrite is off, so a driver already chosen in the environment is kept.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::vector<uint8_t> click = wave(kWaveClick);
    ASSERT_FALSE(click.empty());
    EXPECT_TRUE(SDL_HOST().play_wave(click.data(), static_cast<int32_t>(click.size())));
    const char garbage[] = "RIFF1234WAVEjunkjunkjunk";
    EXPECT_FALSE(SDL_HOST().play_wave(garbage, sizeof garbage));
    // The beep has no result to check; it only has to run.
    SDL_HOST().beep(2);
}

} // namespace
