// libFuzzer entry for what orna-pack and the native viewer read that a
// person may hand them: the bytes as a picture (PNG or BMP) and, decoded,
// turned into the program's forms (a BMP file, the shape of its alpha, an
// icon); and the same bytes as a program file whose resource pack the
// layer registers. A decoded image must have the pixels its size says.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "tools/pack_images.h"

namespace {

// A picture's pixels may be many times its file's bytes; small inputs keep
// each execution short.
constexpr size_t PACK_MAX_INPUT = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > PACK_MAX_INPUT) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    Image image;
    std::string error;
    if (read_image_bytes(bytes, &image, &error)) {
        if (image.width < 1 || image.height < 1 || image.pixels.size() != size_t(image.width) * image.height) abort();
        if (uint64_t(image.width) * image.height <= 1 << 20) {
            bmp_file(image);
            region_of_alpha(image);
            if (image.width == image.height) icon_file(image);
        }
    } else if (error.empty()) {
        abort();  // a refusal always says why
    }
    // Registered entries point into the input, which goes away: nothing
    // looks them up, and the table's room is what a later run tests.
    layer_add_pack_resources(bytes.data(), bytes.size());
    return 0;
}
