#include "classes/common/image/CJpg.h"

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "classes/common/graphics/CSurface.h"

namespace vordane {

namespace {

struct SJpegError {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    jmp_buf jump;
};

// Everything a decode owns, kept in DecodeMemory's frame so that the function that sets the
// jump point holds no state of its own.
struct SJpegDecodeState {
    jpeg_decompress_struct cinfo;
    SJpegError error;
    bool created = false;
    bool initialised = false;
    bool locked = false;
    ISurface* surface = nullptr;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    const uint8_t* mask = nullptr;
    uint32_t maskSize = 0;
    uint8_t** maskBuffer = nullptr;
    int32_t* maskCapacity = nullptr;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<SJpegError*>(cinfo->err)->jump, 1);
}

// libjpeg pads a stream that runs out with grey and only warns; for us the file is damaged.
// Other warnings (stray bytes between markers and the like) leave a usable image.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        std::longjmp(reinterpret_cast<SJpegError*>(cinfo->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

// The entropy-coded data of the first scan needs two bits per block in a sequential Huffman
// stream (a DC code and an end-of-block code) and one per block in a progressive DC scan, so
// a short stream cannot describe a huge picture; such a header is refused before any pixel
// memory is taken. A progressive stream must open with a first DC scan: AC or refinement
// scans of a component before it are out of order. Arithmetic coding has no such floor.
bool ImpossibleForData(j_decompress_ptr c, uint32_t size)
{
    if (c->arith_code)
        return false;
    if (c->progressive_mode && (c->Ss != 0 || c->Ah != 0))
        return true;
    const int64_t bitsPerBlock = c->progressive_mode ? 1 : 2;
    int64_t blocks = 0;
    for (int i = 0; i < c->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info* component = c->cur_comp_info[i];
        if (component)
            blocks += int64_t(component->width_in_blocks) * int64_t(component->height_in_blocks);
    }
    return blocks * bitsPerBlock > int64_t(size) * 8;
}

// The functions below run under the jump point set in DecodeJpeg.

bool OpenStream(SJpegDecodeState* s, const uint8_t* data, uint32_t size)
{
    j_decompress_ptr c = &s->cinfo;
    jpeg_mem_src(c, data, size);
    // libjpeg's own buffers (whole-image coefficients of progressive streams) within the
    // bound that pixel memory has; beyond it the decode fails instead of growing.
    c->mem->max_memory_to_use = long(CSurface::MAX_BYTES);
    if (jpeg_read_header(c, TRUE) != JPEG_HEADER_OK)
        return true;
    if (ImpossibleForData(c, size))
        return true;
    c->dct_method = JDCT_IFAST;
    c->do_fancy_upsampling = FALSE;
    c->quantize_colors = FALSE;
    c->dither_mode = JDITHER_NONE;
    c->desired_number_of_colors = 216;
    c->two_pass_quantize = FALSE;
    if (c->num_components == 3)
        c->out_color_space = JCS_EXT_BGRX;
    else if (c->num_components == 1)
        c->out_color_space = JCS_GRAYSCALE;
    else
        return true;
    jpeg_start_decompress(c);
    return false;
}

bool DecodeMask(SJpegDecodeState* s)
{
    j_decompress_ptr c = &s->cinfo;
    if (OpenStream(s, s->mask, s->maskSize) || c->output_components != 1)
        return true;
    const int64_t needed = int64_t(c->output_width) * int64_t(c->output_height);
    if (needed < 1 || needed > CSurface::MAX_BYTES)
        return true;
    if (*s->maskCapacity < needed) {
        std::free(*s->maskBuffer);
        *s->maskCapacity = 0;
        *s->maskBuffer = static_cast<uint8_t*>(std::malloc(size_t(needed)));
        if (!*s->maskBuffer)
            return true;
        *s->maskCapacity = int32_t(needed);
    }
    while (c->output_scanline < c->output_height) {
        JSAMPROW row = *s->maskBuffer + size_t(c->output_scanline) * c->output_width;
        if (jpeg_read_scanlines(c, &row, 1) != 1)
            return true;
    }
    jpeg_finish_decompress(c);
    return false;
}

bool DecodeJpeg(SJpegDecodeState* s)
{
    if (setjmp(s->error.jump))
        return true;
    j_decompress_ptr c = &s->cinfo;
    // Marked first: a failure inside the creation still needs the destroy, which copes with a
    // half-made object.
    s->created = true;
    jpeg_create_decompress(c);

    JDIMENSION maskWidth = 0;
    JDIMENSION maskHeight = 0;
    if (s->mask) {
        if (DecodeMask(s))
            return true;
        maskWidth = c->output_width;
        maskHeight = c->output_height;
    }

    if (OpenStream(s, s->data, s->size))
        return true;
    ISurface::PIXEL_BITS bits;
    if (c->num_components == 3 && c->output_components == 4)
        bits = s->mask ? ISurface::PIXEL_BITS_32 : ISurface::PIXEL_BITS_24;
    else if (c->num_components == 1 && c->output_components == 1 && !s->mask)
        bits = ISurface::PIXEL_BITS_8;
    else
        return true;
    // The mask is read row by row alongside the image: it must cover it exactly.
    if (s->mask && (c->output_width != maskWidth || c->output_height != maskHeight))
        return true;
    if (c->output_width > 0x7FFFFFFFu || c->output_height > 0x7FFFFFFFu)
        return true;

    s->initialised = true;
    if (s->surface->Init(int32_t(c->output_width), int32_t(c->output_height), bits, 0))
        return true;
    s->surface->Lock();
    s->locked = true;
    const uint8_t* maskRow = s->mask ? *s->maskBuffer : nullptr;
    while (c->output_scanline < c->output_height) {
        JSAMPROW row = s->surface->GetLine(int32_t(c->output_scanline));
        if (!row || jpeg_read_scanlines(c, &row, 1) != 1)
            return true;
        if (maskRow) {
            for (JDIMENSION x = 0; x < c->output_width; ++x)
                row[size_t(x) * 4 + 3] = maskRow[x];
            maskRow += c->output_width;
        }
    }
    jpeg_finish_decompress(c);
    return false;
}

} // namespace

CJpg::CJpg() : m_maskBuffer(nullptr), m_maskBufferCapacity(0) {}

CJpg::~CJpg()
{
    std::free(m_maskBuffer);
}

void CJpg::GetExtensions(std::vector<std::string>& extensions)
{
    extensions.clear();
    extensions.push_back("jpg");
    extensions.push_back("jpeg");
    extensions.push_back("JPG");
    extensions.push_back("JPEG");
}

bool CJpg::Decode(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file)
{
    if (!surface || !file)
        return true;
    const int32_t size = file->GetSize();
    if (size < 2)
        return true;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(size) + 4096]);
    if (!buffer)
        return true;
    const uint32_t read = file->Read(buffer.get(), uint32_t(size));
    return DecodeMemory(surface, buffer.get(), read, nullptr, 0);
}

bool CJpg::DecodeMemory(std::shared_ptr<ISurface> surface, const uint8_t* data, uint32_t size,
                        const uint8_t* mask, uint32_t maskSize)
{
    if (!surface || !data || size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return true;
    SJpegDecodeState s;
    std::memset(&s.cinfo, 0, sizeof s.cinfo);
    s.cinfo.err = jpeg_std_error(&s.error.manager);
    s.error.manager.error_exit = JpegErrorExit;
    s.error.manager.emit_message = JpegEmitMessage;
    s.error.manager.output_message = JpegOutputMessage;
    s.surface = surface.get();
    s.data = data;
    s.size = size;
    s.mask = mask;
    s.maskSize = maskSize;
    s.maskBuffer = &m_maskBuffer;
    s.maskCapacity = &m_maskBufferCapacity;

    const bool failed = DecodeJpeg(&s);
    if (s.locked)
        surface->Unlock();
    // A half-decoded surface would pass for an image; it goes back to having no pixels.
    if (failed && s.initialised)
        surface->Init(0, 0, surface->GetPixelBits(), 0);
    if (s.created)
        jpeg_destroy_decompress(&s.cinfo);
    return failed;
}

} // namespace vordane
