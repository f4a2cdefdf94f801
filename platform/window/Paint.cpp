// Painting into memory: the device contexts of windows being painted, system colours and brushes,
// fonts drawn with the font layer, and the top-level windows this layer shows itself.
#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/fonts/SystemFace.h"
#include "platform/window/Window.h"
#include "platform/window/WindowInternal.h"

namespace vordane::platform {

namespace {

// The window being painted: where its client area lies in the pixels, and what of it may be
// drawn (its own area within its parents'), in pixel coordinates.
struct DeviceContext {
    HWND window = nullptr;
    uint8_t* pixels = nullptr;
    // Bytes per row of pixels; PaintWindow requires at least four per pixel column.
    int pitch = 0;
    // Pixel position of the client area's top-left corner. Drawing calls add it to client
    // coordinates, so (0, 0) in a child lands at the child's offset within the top-level buffer.
    int originX = 0;
    int originY = 0;
    // Right and bottom are exclusive. Every PutPixel is tested against this rectangle, so drawing
    // outside it, even into parents or siblings, is dropped.
    RECT clip{0, 0, 0, 0};
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
    // Starts opaque, so DrawText fills each character cell with backColor until SetBkMode changes
    // the mode.
    int backMode = OPAQUE;
};

// A rendered character: coverage holds blackBoxY rows of pitch bytes each, and stays empty for a
// glyph with no ink or one the face failed to render.
struct Glyph {
    SystemGlyphMetrics metrics{};
    std::vector<uint8_t> coverage;
    uint32_t pitch = 0;
};

// A face at a pixel height, with every glyph it has rendered cached by character; the cache only
// grows while the font lives.
struct Font {
    std::unique_ptr<SystemFace> face;
    int height = 0;
    std::map<uint32_t, Glyph> glyphs;
};

// current points at a stack DeviceContext of PaintTree and is null outside it. fonts owns every
// font CreateFont made, keyed by the handle it returned, and pending holds the top-level windows
// waiting for PaintPendingWindows.
struct PaintState {
    DeviceContext* current = nullptr;
    std::map<HFONT, std::unique_ptr<Font>> fonts;
    std::unique_ptr<Font> defaultFont;
    std::set<HWND> pending;
};

// One state for the whole layer, built on first use.
PaintState& P()
{
    static PaintState state;
    return state;
}

// Bit 24 lies above the 24 colour bits, so a brush handle is the colour with this tag and nothing
// else set; ColorOfBrush takes it apart again.
constexpr uintptr_t kBrushTag = uintptr_t(1) << 24;

HBRUSH BrushOf(COLORREF color)
{
    // For example, RGB(240, 240, 240) becomes the value 0x1F0F0F0.
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(color & 0xFFFFFFu) | kBrushTag);
}

// Returns true, leaving color untouched, for a handle that is not such a tagged colour; returns
// false after storing the colour.
bool ColorOfBrush(HBRUSH brush, COLORREF& color)
{
    const auto value = reinterpret_cast<uintptr_t>(brush);
    if ((value & ~uintptr_t(0xFFFFFFu)) != kBrushTag) {
        return true;
    }
    color = static_cast<COLORREF>(value & 0xFFFFFFu);
    return false;
}

// The context of hdc while its window is being painted; null otherwise.
DeviceContext* Painting(HDC hdc)
{
    DeviceContext* dc = P().current;
    // Only the window PaintTree is painting right now qualifies. A parent's HDC used while a child
    // is being painted, or any HDC between paints, gets null, and drawing calls then do nothing.
    if (dc == nullptr || hdc == nullptr || WindowFromDC(hdc) != dc->window) {
        return nullptr;
    }
    return dc;
}

// Overlap of two rectangles. When they miss, the result is clamped to zero width or height instead
// of turning negative, so IsEmpty and the fill loops see nothing to do.
RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) {
        r.right = r.left;
    }
    if (r.bottom < r.top) {
        r.bottom = r.top;
    }
    return r;
}

bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Writes one pixel in blue, green, red, alpha byte order at pixel coordinates, skipping anything
// outside the clip or with no coverage. Partial alpha mixes with what is there: alpha 128 of blue
// 255 over blue 0 gives (255 * 128 + 0 * 127) / 255 = 128. Alpha ends at 255 in every written
// pixel.
void PutPixel(DeviceContext& dc, int x, int y, COLORREF color, int alpha)
{
    if (x < dc.clip.left || y < dc.clip.top || x >= dc.clip.right || y >= dc.clip.bottom || alpha <= 0) {
        return;
    }
    uint8_t* pixel = dc.pixels + size_t(y) * size_t(dc.pitch) + size_t(x) * 4;
    const int red = int(color & 0xFF);
    const int green = int((color >> 8) & 0xFF);
    const int blue = int((color >> 16) & 0xFF);
    if (alpha >= 255) {
        pixel[0] = uint8_t(blue);
        pixel[1] = uint8_t(green);
        pixel[2] = uint8_t(red);
    } else {
        pixel[0] = uint8_t((blue * alpha + pixel[0] * (255 - alpha)) / 255);
        pixel[1] = uint8_t((green * alpha + pixel[1] * (255 - alpha)) / 255);
        pixel[2] = uint8_t((red * alpha + pixel[2] * (255 - alpha)) / 255);
    }
    pixel[3] = 255;
}

// Takes a rectangle in client coordinates, moves it by the origin into pixels and clips it before
// the loops, so a huge rectangle only costs its visible area.
void Fill(DeviceContext& dc, const RECT& clientRect, COLORREF color)
{
    const RECT area = Intersect(RECT{clientRect.left + dc.originX, clientRect.top + dc.originY,
                                     clientRect.right + dc.originX, clientRect.bottom + dc.originY},
                                dc.clip);
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            PutPixel(dc, x, y, color, 255);
        }
    }
}

// Looks the handle up among the fonts CreateFont made; any other handle, null included, gets the
// default font, built once at height 16. If its face could not be made, the faceless default stays
// in place, so later calls return null without trying again.
Font* FontOf(HFONT handle)
{
    PaintState& state = P();
    const auto found = state.fonts.find(handle);
    if (found != state.fonts.end()) {
        return found->second.get();
    }
    // Controls without a font of their own draw with the system's.
    if (!state.defaultFont) {
        auto font = std::make_unique<Font>();
        font->height = 16;
        font->face = SystemFace::Create("sans-serif", font->height, false, false);
        state.defaultFont = std::move(font);
    }
    return state.defaultFont->face ? state.defaultFont.get() : nullptr;
}

// Returns the cached glyph, rendering it on first use; the pointer stays valid as long as the
// font, since map entries do not move.
const Glyph* GlyphOf(Font& font, uint32_t character)
{
    auto found = font.glyphs.find(character);
    if (found != font.glyphs.end()) {
        return &found->second;
    }
    Glyph glyph;
    // A first guess sized from the height: at height 16 it is 24 * 40 * 2 = 1920 bytes.
    std::vector<uint8_t> buffer(size_t(font.height + 8) * size_t(font.height * 2 + 8) * 2);
    uint32_t bytes = font.face->GetGlyphGray8(character, glyph.metrics, buffer.data(), uint32_t(buffer.size()));
    if (bytes == SystemFace::GLYPH_ERROR) {
        // A glyph too large for the guess: ask once more with room for what it reported.
        buffer.resize(size_t((glyph.metrics.blackBoxX + 3) & ~3u) * glyph.metrics.blackBoxY + 16);
        bytes = font.face->GetGlyphGray8(character, glyph.metrics, buffer.data(), uint32_t(buffer.size()));
    }
    // A glyph that fails twice is cached as blank with an advance of half the height (8 at height
    // 16), so text keeps moving and the face is not asked again.
    if (bytes == SystemFace::GLYPH_ERROR) {
        glyph.metrics = SystemGlyphMetrics{};
        glyph.metrics.cellIncX = int16_t(font.height / 2);
    } else if (bytes > 0) {
        // Rows are padded to four bytes, matching the size of the second request: a box 10 wide
        // has rows of 12 bytes. A reply of zero bytes keeps the metrics but stores no coverage.
        glyph.pitch = (glyph.metrics.blackBoxX + 3) & ~3u;
        buffer.resize(bytes);
        glyph.coverage = std::move(buffer);
    }
    return &font.glyphs.emplace(character, std::move(glyph)).first->second;
}

// The characters of UTF-8 text; a malformed byte stands for U+FFFD.
std::vector<uint32_t> Characters(const std::string& utf8)
{
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Number of trail bytes the lead promises; the leads 0xC0 and 0xC1, leads above 0xF4 and
        // stray continuation bytes get -1 and become U+FFFD.
        int trail = lead < 0x80 ? 0 : (lead >= 0xC2 && lead <= 0xDF) ? 1 : (lead >= 0xE0 && lead <= 0xEF) ? 2
                                                                        : (lead >= 0xF0 && lead <= 0xF4) ? 3 : -1;
        uint32_t code = trail == 0 ? lead : trail == 1 ? (lead & 0x1Fu) : trail == 2 ? (lead & 0x0Fu) : (lead & 0x07u);
        // Every promised byte must be present and be a continuation byte; otherwise only the lead
        // is consumed and decoding resumes at the next byte. For example, E2 82 AC gives U+20AC.
        bool valid = trail >= 0 && i + size_t(trail) < utf8.size();
        for (int k = 1; valid && k <= trail; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + size_t(k)]);
            if ((next & 0xC0u) != 0x80u) {
                valid = false;
            } else {
                code = (code << 6) | (next & 0x3Fu);
            }
        }
        if (!valid) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(code);
        i += size_t(trail) + 1;
    }
    return out;
}

// Fixed colours for the indices this layer draws with; any other index gives black.
COLORREF SystemColor(int index)
{
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    default: return RGB(0, 0, 0);
    }
}

// For a window ClientToScreen does not know, the point stays at (0, 0).
POINT ClientOriginOnScreen(HWND hwnd)
{
    POINT point{0, 0};
    ClientToScreen(hwnd, point);
    return point;
}

// Paints a window and then its visible children into the buffer. origin is where the window's
// client area starts in pixels, and parentClip is what its parents leave visible.
void PaintTree(HWND hwnd, uint8_t* pixels, int pitch, int originX, int originY, const RECT& parentClip)
{
    RECT client{0, 0, 0, 0};
    if (GetClientRect(hwnd, client)) {
        return;
    }
    DeviceContext dc;
    dc.window = hwnd;
    dc.pixels = pixels;
    dc.pitch = pitch;
    dc.originX = originX;
    dc.originY = originY;
    // The window's own client area in pixels, cut down to what its parents show; children inherit
    // this clip, so no child draws outside an ancestor.
    dc.clip = Intersect(parentClip, RECT{originX, originY, originX + client.right, originY + client.bottom});
    dc.textColor = SystemColor(COLOR_WINDOWTEXT);
    dc.backColor = SystemColor(COLOR_WINDOW);
    // Nothing of the window is visible, so neither it nor any descendant gets a message.
    if (IsEmpty(dc.clip)) {
        return;
    }
    // Afterwards the earlier context is put back rather than null, so a paint started from inside
    // a handler leaves the outer context usable.
    DeviceContext* const previous = P().current;
    P().current = &dc;
    const HDC hdc = GetDC(hwnd);
    // The window's procedure paints its background, and whatever else it likes, through this HDC;
    // controls are then drawn over it by PaintControl.
    SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    if (IsWindow(hwnd) && internal::IsControlClass(GetClassName(hwnd))) {
        internal::PaintControl(hwnd);
    }
    // Restored before recursing, so each child installs its own context and the parent's HDC stops
    // working while children paint.
    P().current = previous;
    // The procedure may have destroyed the window, and its children with it.
    if (!IsWindow(hwnd)) {
        return;
    }
    const POINT origin = ClientOriginOnScreen(hwnd);
    // Children come in order of creation, so later ones paint over earlier ones, as ChildAtPoint
    // assumes when hit testing. Each child's origin is its parent's plus the difference between
    // their client origins on screen.
    for (const HWND child : GetChildWindows(hwnd)) {
        if (!IsWindowVisible(child)) {
            continue;
        }
        const POINT childOrigin = ClientOriginOnScreen(child);
        PaintTree(child, pixels, pitch, originX + (childOrigin.x - origin.x), originY + (childOrigin.y - origin.y), dc.clip);
    }
}

// Shows the pixels in the window through its own frame buffer, never through GL.
void Show(HWND hwnd, const std::vector<uint8_t>& pixels, int width, int height)
{
    SDL_Window* sdl = GetSdlWindow(hwnd);
    if (sdl == nullptr) {
        return;
    }
    // The hint is read when SDL builds the window surface, so it is set before the surface is
    // asked for.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* target = SDL_GetWindowSurface(sdl);
    if (target == nullptr) {
        return;
    }
    // Wraps the caller's pixels without copying. ARGB8888 as a 32-bit value lies in memory, on a
    // little-endian machine, as blue, green, red, alpha, the order PutPixel writes. The row pitch
    // is width * 4, so the buffer must be tightly packed.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels.data()), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (frame == nullptr) {
        return;
    }
    // Copy, not blend: alpha plays no part in what reaches the window.
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(frame, nullptr, target, nullptr);
    SDL_FreeSurface(frame);
    SDL_UpdateWindowSurface(sdl);
}

} // namespace

COLORREF GetSysColor(int index)
{
    return SystemColor(index);
}

// Brushes are tagged colour values, so nothing needs freeing.
HBRUSH GetSysColorBrush(int index)
{
    return BrushOf(SystemColor(index));
}

// Returns 0 outside a paint of that window or for a brush GetSysColorBrush did not make, and 1
// after filling; rect is in client coordinates.
int FillRect(HDC hdc, const RECT& rect, HBRUSH brush)
{
    DeviceContext* dc = Painting(hdc);
    COLORREF color = 0;
    if (dc == nullptr || ColorOfBrush(brush, color)) {
        return 0;
    }
    Fill(*dc, rect, color);
    return 1;
}

// Returns the previous mode, or 0 when hdc is not being painted; only OPAQUE makes DrawText fill
// behind characters.
int SetBkMode(HDC hdc, int mode)
{
    DeviceContext* dc = Painting(hdc);
    if (dc == nullptr) {
        return 0;
    }
    const int previous = dc->backMode;
    dc->backMode = mode;
    return previous;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = Painting(hdc);
    if (dc == nullptr) {
        return 0;
    }
    const COLORREF previous = dc->textColor;
    // The top byte is dropped, so stored colours hold only red, green and blue.
    dc->textColor = color & 0xFFFFFFu;
    return previous;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = Painting(hdc);
    if (dc == nullptr) {
        return 0;
    }
    const COLORREF previous = dc->backColor;
    dc->backColor = color & 0xFFFFFFu;
    return previous;
}

// Only height, weight, italic and face name are used. A negative height counts by its magnitude,
// so -16 and 16 both give 16; a height of zero gives null, as does a face the font layer cannot
// create. The handle is the Font's own address, unique while the font lives.
HFONT CreateFont(int height, int, int, int, int weight, uint32_t italic, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                 uint32_t, uint32_t, const char* face)
{
    auto font = std::make_unique<Font>();
    font->height = height < 0 ? -height : height;
    if (font->height < 1) {
        return nullptr;
    }
    font->face = SystemFace::Create(face != nullptr ? face : "", font->height, weight >= FW_BOLD, italic != 0);
    if (!font->face) {
        return nullptr;
    }
    const HFONT handle = reinterpret_cast<HFONT>(font.get());
    P().fonts.emplace(handle, std::move(font));
    return handle;
}

// Frees the font and its glyphs, after which the handle falls back to the default font. Returns
// false for a handle that was not registered.
bool DeleteObject(HFONT font)
{
    return P().fonts.erase(font) != 0;
}

// Returns true without painting when the window is unknown, the buffer is null, a size is not
// positive, or a row cannot hold width pixels of four bytes. Returns false after painting the
// whole tree with the buffer as its clip.
bool PaintWindow(HWND hwnd, uint8_t* pixels, int pitch, int width, int height)
{
    if (!IsWindow(hwnd) || pixels == nullptr || width <= 0 || height <= 0 || pitch < width * 4) {
        return true;
    }
    PaintTree(hwnd, pixels, pitch, 0, 0, RECT{0, 0, width, height});
    return false;
}

namespace internal {

int FontHeight(HFONT handle)
{
    Font* font = FontOf(handle);
    return font != nullptr ? font->height : 0;
}

int FontAscent(HFONT handle)
{
    Font* font = FontOf(handle);
    return font != nullptr ? font->face->GetMetrics().ascent : 0;
}

// The sum of the characters' advances; a glyph that failed still adds half the font height.
int TextWidth(HFONT handle, const std::string& utf8)
{
    Font* font = FontOf(handle);
    if (font == nullptr) {
        return 0;
    }
    int width = 0;
    for (const uint32_t character : Characters(utf8)) {
        width += GlyphOf(*font, character)->metrics.cellIncX;
    }
    return width;
}

// Draws UTF-8 text with its top at (x, y) in client coordinates and returns the x after it.
// Outside a paint it still returns x plus the text width, so layout code can use it to measure.
int DrawText(HDC hdc, HFONT handle, int x, int y, const std::string& utf8, bool underline)
{
    DeviceContext* dc = Painting(hdc);
    Font* font = FontOf(handle);
    if (dc == nullptr || font == nullptr) {
        return x + TextWidth(handle, utf8);
    }
    const int start = x;
    // Glyph metrics count from the baseline, with originY the glyph's top above it: with y = 0,
    // ascent 13 and originY 10, drawing starts at row 3.
    const int baseline = y + font->face->GetMetrics().ascent;
    for (const uint32_t character : Characters(utf8)) {
        const Glyph& glyph = *GlyphOf(*font, character);
        // Each cell is filled to the font height before its glyph is drawn, so a glyph reaching
        // into the next cell is partly covered by that cell's fill.
        if (dc->backMode == OPAQUE) {
            Fill(*dc, RECT{x, y, x + glyph.metrics.cellIncX, y + font->height}, dc->backColor);
        }
        const int left = x + glyph.metrics.originX + dc->originX;
        const int top = baseline - glyph.metrics.originY + dc->originY;
        for (uint32_t row = 0; row < glyph.metrics.blackBoxY && !glyph.coverage.empty(); ++row) {
            for (uint32_t column = 0; column < glyph.metrics.blackBoxX; ++column) {
                const size_t at = size_t(row) * glyph.pitch + column;
                if (at >= glyph.coverage.size()) {
                    break;
                }
                // Coverage runs to 64 for full ink; scaling by 255 / 64 turns 32 into 127, and 64
                // or more into 255.
                const int alpha = std::min(255, glyph.coverage[at] * 255 / 64);
                PutPixel(*dc, left + int(column), top + int(row), dc->textColor, alpha);
            }
        }
        x += glyph.metrics.cellIncX;
    }
    if (underline) {
        // The underline goes one row below the baseline, kept inside the cell: y = 0, height 16
        // and ascent 13 put it at min(15, 14) = 14.
        const int lineY = std::min(y + font->height - 1, baseline + 1);
        Fill(*dc, RECT{start, lineY, x, lineY + 1}, dc->textColor);
    }
    return x;
}

void FillColor(HDC hdc, const RECT& rect, COLORREF color)
{
    if (DeviceContext* dc = Painting(hdc)) {
        Fill(*dc, rect, color);
    }
}

// Outlines a client rectangle one pixel wide, walking clockwise from the top-left so each
// perimeter pixel is visited once: a 3 x 3 rectangle gives 8 pixels. When dotted, every second
// visited pixel is drawn, and the count carries on around the corners.
void FrameColor(HDC hdc, const RECT& rect, COLORREF color, bool dotted)
{
    DeviceContext* dc = Painting(hdc);
    if (dc == nullptr || IsEmpty(rect)) {
        return;
    }
    int step = 0;
    const auto dot = [&](int x, int y) {
        if (!dotted || (step++ % 2) == 0) {
            PutPixel(*dc, x + dc->originX, y + dc->originY, color, 255);
        }
    };
    for (int x = rect.left; x < rect.right; ++x) {
        dot(x, rect.top);
    }
    for (int y = rect.top + 1; y < rect.bottom; ++y) {
        dot(rect.right - 1, y);
    }
    for (int x = rect.right - 2; x >= rect.left; --x) {
        dot(x, rect.bottom - 1);
    }
    for (int y = rect.bottom - 2; y > rect.top; --y) {
        dot(rect.left, y);
    }
}

COLORREF GetTextColor(HDC hdc)
{
    DeviceContext* dc = Painting(hdc);
    // Outside a paint, returns the colour a paint starts with.
    return dc != nullptr ? dc->textColor : SystemColor(COLOR_WINDOWTEXT);
}

// Puts back the colours and mode that PaintTree gives a fresh context.
void ResetTextState(HDC hdc)
{
    if (DeviceContext* dc = Painting(hdc)) {
        dc->textColor = SystemColor(COLOR_WINDOWTEXT);
        dc->backColor = SystemColor(COLOR_WINDOW);
        dc->backMode = OPAQUE;
    }
}

// The set collapses repeated requests for one window into a single paint.
void SchedulePaint(HWND topLevel)
{
    P().pending.insert(topLevel);
}

// Only top-level windows with a control among their direct children are painted by this layer;
// other windows are left to draw themselves.
bool PaintsItself(HWND hwnd)
{
    if (!IsWindow(hwnd) || TopLevelOf(hwnd) != hwnd) {
        return false;
    }
    for (const HWND child : GetChildWindows(hwnd)) {
        if (IsControlClass(GetClassName(child))) {
            return true;
        }
    }
    return false;
}

void PaintPendingWindows()
{
    std::set<HWND> pending;
    // Taking the set first means windows scheduled while painting, such as one a handler
    // invalidates, wait for the next call instead of joining this loop.
    pending.swap(P().pending);
    for (const HWND hwnd : pending) {
        if (!IsWindowVisible(hwnd) || !PaintsItself(hwnd)) {
            continue;
        }
        RECT client{0, 0, 0, 0};
        GetClientRect(hwnd, client);
        if (client.right <= 0 || client.bottom <= 0) {
            continue;
        }
        // What no window paints shows the face of the dialog.
        std::vector<uint8_t> pixels(size_t(client.right) * size_t(client.bottom) * 4);
        const COLORREF face = SystemColor(COLOR_BTNFACE);
        // Written in blue, green, red, alpha order, the layout PutPixel and Show use.
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = uint8_t((face >> 16) & 0xFF);
            pixels[i + 1] = uint8_t((face >> 8) & 0xFF);
            pixels[i + 2] = uint8_t(face & 0xFF);
            pixels[i + 3] = 255;
        }
        // Rows are packed at width * 4 bytes, the pitch Show assumes.
        PaintWindow(hwnd, pixels.data(), client.right * 4, client.right, client.bottom);
        // Painting may have destroyed the window.
        if (IsWindow(hwnd)) {
            Show(hwnd, pixels, client.right, client.bottom);
        }
    }
}

// Called for a destroyed top-level window so its handle is not painted later.
void ForgetPaint(HWND hwnd)
{
    P().pending.erase(hwnd);
}

// Fonts and the default font survive; only the schedule and any paint in progress are dropped.
void ResetPaint()
{
    PaintState& state = P();
    state.pending.clear();
    state.current = nullptr;
}

} // namespace internal

} // namespace vordane::platform
