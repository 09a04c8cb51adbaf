// The requests every wave-out device refuses before it looks for a sound
// device, and the headers it refuses to play: the same answers on every host,
// so they hold without any sound device at all.
#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

// Builds a 16-bit PCM format with 2 bytes per channel in each frame; for 2 channels at 48000 Hz
// that gives nBlockAlign 4 and nAvgBytesPerSec 192000.
WAVEFORMATEX pcm16(WORD channels, DWORD rate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = WORD(2 * channels);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = 16;
    return f;
}

}  // namespace

TEST(WaveRules, OpenRefusesFormatsAndDevicesItCannotPlay) {
    struct Case {
        const char* what;
        UINT device;
        WAVEFORMATEX format;
        MMRESULT expected;
    };
    // The block stays at 2, which matches 8-bit stereo, so the bit depth is the only thing wrong
    // with this format.
    WAVEFORMATEX eight_bit = pcm16(2, 48000);
    eight_bit.wBitsPerSample = 8;
    eight_bit.nBlockAlign = 2;
    WAVEFORMATEX float_tag = pcm16(2, 48000);
    float_tag.wFormatTag = 3;
    // A block of 8 bytes holds two 4-byte stereo frames, so the block size is the only thing wrong
    // here.
    WAVEFORMATEX wide_block = pcm16(2, 48000);
    wide_block.nBlockAlign = 8;
    const Case cases[] = {
        {"device 1", 1, pcm16(2, 48000), MMSYSERR_BADDEVICEID},
        {"8-bit", WAVE_MAPPER, eight_bit, WAVERR_BADFORMAT},
        {"not PCM", WAVE_MAPPER, float_tag, WAVERR_BADFORMAT},
        {"no channels", WAVE_MAPPER, pcm16(0, 48000), WAVERR_BADFORMAT},
        {"3 channels", WAVE_MAPPER, pcm16(3, 48000), WAVERR_BADFORMAT},
        {"rate 0", 0, pcm16(2, 0), WAVERR_BADFORMAT},
        {"block of two frames", WAVE_MAPPER, wide_block, WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        // The handle starts out non-null so that the check below shows a refused open writes null
        // back instead of leaving the old value.
        HWAVEOUT device = reinterpret_cast<HWAVEOUT>(&device);  // must come back cleared
        EXPECT_EQ(waveOutOpen(&device, c.device, &c.format, 0, 0, CALLBACK_NULL), c.expected) << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
    }
    const WAVEFORMATEX good = pcm16(2, 48000);
    // A null handle pointer or a null format is refused as an invalid parameter, not as a bad
    // format.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
}

TEST(WaveRules, HeadersArePreparedBeforeTheyPlay) {
    // The header checks come before the device is used, so a stand-in handle serves.
    int stand_in = 0;
    HWAVEOUT device = reinterpret_cast<HWAVEOUT>(&stand_in);
    char bytes[16] = {};
    WAVEHDR header{};
    header.lpData = bytes;
    header.dwBufferLength = sizeof bytes;
    // WHDR_DONE is set up front so the test can see that preparing drops it while adding
    // WHDR_PREPARED.
    header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP | WHDR_DONE;
    // The buffer is non-empty and valid, yet the write is refused only because the header was
    // never prepared.
    EXPECT_EQ(waveOutWrite(device, &header, sizeof header), (MMRESULT)WAVERR_UNPREPARED);
    EXPECT_EQ(waveOutWrite(device, nullptr, sizeof header), (MMRESULT)MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutWrite(nullptr, &header, sizeof header), (MMRESULT)MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutPrepareHeader(nullptr, &header, sizeof header), (MMRESULT)MMSYSERR_INVALHANDLE);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(header.dwFlags, DWORD(WHDR_BEGINLOOP | WHDR_ENDLOOP | WHDR_PREPARED));  // the loop flags kept
    // Even a prepared header is refused when its buffer is empty or when the size passed is one
    // byte short.
    header.dwBufferLength = 0;
    EXPECT_EQ(waveOutWrite(device, &header, sizeof header), (MMRESULT)MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutWrite(device, &header, sizeof header - 1), (MMRESULT)MMSYSERR_INVALPARAM);
    // Unpreparing clears WHDR_PREPARED and sets WHDR_DONE, and the loop flags stay.
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), (MMRESULT)MMSYSERR_NOERROR);
    EXPECT_EQ(header.dwFlags, DWORD(WHDR_BEGINLOOP | WHDR_ENDLOOP | WHDR_DONE));
}
