// The layer tags of CVordane: [lyc], [lydel]/[animedel], [lyprop], [lydrag], [lyedit], [anime]
// and [flip]. They build and change the edited page of the stage's layer tree; the player sees
// the changes at the next transition or flip.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/geometry/CMatrix2D.h"
#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/CLayer.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/PixelOperations.h"
#include "classes/common/ini/CIni.h"
#include "classes/common/layer/ApplyLayerProperties.h"
#include "classes/common/layer/CAnimationLayer.h"
#include "classes/common/layer/CDrawnCost.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/native/stage/CStage.h"
#include "platform/charset/Charset.h"
#include "projects/vordane/engine/CSavedBlockRun.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/TagParams.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

const char* const kFileNotLoaded = "指定されたファイルは見つからないか、非対応形式です。";
const char* const kLayerNotFound = "指定されたレイヤーが見つかりません。";
const char* const kNoSurface = "このレイヤーにはサーフェイスがありません。";
const char* const kNoPixels =
    "このレイヤーはピクセル操作できません。lycタグで useclickablethreshold を 1 にしないとピクセル操作できません。";
const char* const kAnimationNotFound = "指定されたアニメーションが見つかりません。";
const char* const kBadParameter = "不正なパラメータです。";
const char* const kNoCopy = "サーフェイスを作成できません。";
const char* const kNoLayerInside = "画像やアニメーションのレイヤーの中にはレイヤーを作れないため、無視します。";

// strtoul in base 16 with a 32-bit unsigned long: blanks, a sign, an optional "0x", the hex
// digits up to the first other byte; too many digits give 0xFFFFFFFF, a minus negates.
uint32_t HexValue(const std::string& text)
{
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        ++p;
        ++p;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9') {
            digit = *p - '0';
        } else if (*p >= 'a' && *p <= 'f') {
            digit = *p - 'a' + 10;
        } else if (*p >= 'A' && *p <= 'F') {
            digit = *p - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + uint64_t(digit);
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    if (overflow) {
        return 0xFFFFFFFFu;
    }
    const uint32_t result = uint32_t(value);
    return negative ? 0u - result : result;
}

// "file(line): [tag attribute="value"] message", the message in the game's charset.
void LogAttribute(CVordane& engine, int level, const CScriptBlock& block, const char* attribute,
                  const char* utf8Message)
{
    engine.LogScriptMessage(level, block, "[%s %s=\"%s\"] %s", block.GetTagName().c_str(), attribute,
                            Param(block, attribute).c_str(),
                            platform::Utf8ToGameText(utf8Message, engine.GetCharset()).c_str());
}

// The stage's parts the layer tags work with; false when the stage could not start a renderer.
bool HasLayerTree(const std::shared_ptr<CStage>& stage)
{
    return stage && stage->m_rootLayer && stage->m_surfaceCache && stage->m_layerFactory &&
           stage->m_surfaceFactory;
}

// A mask the layer did not take is given back; one it took stays with it.
void ReleaseRefusedMask(CSurfaceManager& cache, const ILayer& layer, const std::shared_ptr<ISurface>& mask)
{
    if (mask && layer.GetMask() != mask) {
        cache.Release(mask.get());
    }
}

// Sets the node at the dotted path on the edited page. The tree makes nothing when the path
// passes through a picture or an animation, which hold no layers: that is logged, and false
// tells the caller to record nothing. Nor is a node past the bound of a save's blocks placed (the
// engine logs that for the block), nor one whose drawing there takes their layers past what they
// may draw (logged here, naming the layer).
bool PlaceLayer(CVordane& engine, CStage& stage, const CScriptBlock& block, const std::shared_ptr<CVordaneLayer>& node)
{
    if (node->ChargeNode()) {
        return false;
    }
    const std::string id = Param(block, "id");
    if (engine.GetSavedBlockRun().RefusesDrawnArea(block, *stage.m_rootLayer, id, *node)) {
        return false;
    }
    stage.m_rootLayer->SetChild(id, node);
    if (stage.m_rootLayer->FindChild(id) == node) {
        return true;
    }
    LogAttribute(engine, 1, block, "id", kNoLayerInside);
    return false;
}

// The record list of a layer in the save data: the tags that rebuild it when a save is loaded.
void SetLayerRecord(CVordane& engine, const CScriptBlock& block)
{
    engine.GetSaveData()->SetLayerRecord(Param(block, "id"), block);
}

void AppendLayerRecord(CVordane& engine, const CScriptBlock& block)
{
    engine.GetSaveData()->AppendLayerRecord(Param(block, "id"), block);
}

// The newest recorded block of the same tag takes the new attributes, so a layer keeps one
// [lyprop] with the latest value of every property.
void RecordLayerProperties(CVordane& engine, const CScriptBlock& block)
{
    engine.GetSaveData()->RecordLayerProperties(block, true);
}

// A new image layer showing the image (and the mask, when the layer takes it), turning round
// its centre.
std::shared_ptr<ILayer> MakeImageLayer(CStage& stage, const std::shared_ptr<ISurface>& image,
                                       const std::shared_ptr<ISurface>& mask)
{
    std::shared_ptr<ILayer> layer = stage.m_layerFactory->Create();
    if (!layer) {
        return nullptr;
    }
    layer->SetImage(image);
    if (mask) {
        layer->SetMask(mask);
    }
    layer->SetAnchorX(layer->GetWidth() / 2);
    layer->SetAnchorY(layer->GetHeight() / 2);
    return layer;
}

// Copies the rows of a surface into another of the same size and format, each row by its own
// surface's pitch.
void CopyPixels(ISurface& destination, ISurface& source)
{
    const int32_t height = std::min(destination.GetHeight(), source.GetHeight());
    const int32_t width = std::min(destination.GetWidth(), source.GetWidth());
    const size_t rowBytes = size_t(width) * size_t(std::min(destination.GetBytesPerPixel(), source.GetBytesPerPixel()));
    destination.Lock();
    source.Lock();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* to = destination.GetLine(y);
        const uint8_t* from = source.GetLine(y);
        if (to && from) {
            std::memcpy(to, from, rowBytes);
        }
    }
    source.Unlock();
    destination.Unlock();
}

// The bytes of a surface's pixels; none without one.
uint64_t PixelBytes(const ISurface* surface)
{
    return surface == nullptr ? 0
                              : uint64_t(std::max(surface->GetWidth(), 0)) * uint64_t(std::max(surface->GetHeight(), 0)) *
            uint64_t(std::max(surface->GetBytesPerPixel(), 0));
}

// What a blend's record keeps of the properties it drew its source with, so that a load draws the
// source as play had it then, a tween half run or properties changed since: x, y, alpha, anchor x
// and y, x and y scale, rotation, both mirror flags, visibility, the clip rectangle (x, y, width,
// height) and the blend mode, as decimals separated by ",". Not a name a script can write.
const char* const kSourceState = "\vsrc";
constexpr std::size_t kSourceStateValues = 16;

// The decimal of a kept state's value; TRUE when it is not one that fits 32 bits.
bool ReadStateValue(const std::string& text, int32_t& value)
{
    std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (i == text.size() || text.size() - i > 10) {
        return true;
    }
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return true;
        }
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    const int64_t signedValue = text[0] == '-' ? -magnitude : magnitude;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) {
        return true;
    }
    value = static_cast<int32_t>(signedValue);
    return false;
}

// The source node of a blend, as its edited page shows it, as a layer to draw into an image; a
// source without a picture draws nothing.
class CBlendSource {
public:
    explicit CBlendSource(CLayerSet* source) : m_renderer(std::make_shared<CNullRenderer>()), m_layer(m_renderer)
    {
        if (source == nullptr) {
            return;
        }
        m_layer.SetImage(source->GetImage());
        m_layer.SetMask(source->GetMask());
        m_layer.SetColorKey(source->GetColorKey());
        if (const std::shared_ptr<IDisplayObject> display = source->GetBackDisplay()) {
            m_layer.SetX(display->GetX());
            m_layer.SetY(display->GetY());
            m_layer.SetAlpha(display->GetAlpha());
            m_layer.SetAnchorX(display->GetAnchorX());
            m_layer.SetAnchorY(display->GetAnchorY());
            m_layer.SetXScale(display->GetXScale());
            m_layer.SetYScale(display->GetYScale());
            m_layer.SetRotate(display->GetRotate());
            m_layer.SetReverseX(display->GetReverseX());
            m_layer.SetReverseY(display->GetReverseY());
            m_layer.SetClipRect(display->GetClipRect());
            m_layer.SetLayerMode(display->GetLayerMode());
            m_layer.SetVisible(display->IsVisible());
        }
    }

    // Whether it draws the image.
    bool Reads(const ISurface& image) const { return m_layer.GetImage().get() == &image; }

    // The properties it draws with, as a record keeps them (kSourceState).
    std::string GetState() const
    {
        const IRect& clip = m_layer.GetClipRect();
        const int32_t values[kSourceStateValues] = {
            m_layer.GetX(),        m_layer.GetY(),        m_layer.GetAlpha(),  m_layer.GetAnchorX(),
            m_layer.GetAnchorY(),  m_layer.GetXScale(),   m_layer.GetYScale(), m_layer.GetRotate(),
            m_layer.GetReverseX(), m_layer.GetReverseY(), m_layer.IsVisible(), clip.GetX(),
            clip.GetY(),           clip.GetWidth(),       clip.GetHeight(),    m_layer.GetLayerMode()};
        std::string state;
        for (const int32_t value : values) {
            if (!state.empty()) {
                state += ',';
            }
            state += std::to_string(value);
        }
        return state;
    }

    // Draws with the properties a record kept in place of those the node has now. A state that is
    // not of that form (a slot from elsewhere) changes nothing: the node's own properties stand.
    void UseState(const std::string& state)
    {
        int32_t values[kSourceStateValues];
        std::size_t count = 0;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = state.find(',', start);
            const std::size_t end = comma == std::string::npos ? state.size() : comma;
            if (count == kSourceStateValues || ReadStateValue(state.substr(start, end - start), values[count])) {
                return;
            }
            ++count;
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        const auto flag = [](int32_t value) { return value == 0 || value == 1; };
        if (count != kSourceStateValues || !flag(values[8]) || !flag(values[9]) || !flag(values[10]) ||
            values[15] < IDisplayObject::LAYERMODE_NORMAL || values[15] > IDisplayObject::LAYERMODE_SCREEN) {
            return;
        }
        m_layer.SetX(values[0]);
        m_layer.SetY(values[1]);
        m_layer.SetAlpha(values[2]);
        m_layer.SetAnchorX(values[3]);
        m_layer.SetAnchorY(values[4]);
        m_layer.SetXScale(values[5]);
        m_layer.SetYScale(values[6]);
        m_layer.SetRotate(values[7]);
        m_layer.SetReverseX(values[8] != 0);
        m_layer.SetReverseY(values[9] != 0);
        m_layer.SetVisible(values[10] != 0);
        // The rectangle no clip ever set is kept as such.
        const bool unset = values[11] == 0 && values[12] == 0 && values[13] == 0 && values[14] == 0;
        m_layer.SetClipRect(unset ? CRect() : CRect(values[11], values[12], values[13], values[14]));
        m_layer.SetLayerMode(values[15]);
    }

    // The work of blending it into an image of the given bytes, paid before: each byte of the
    // picture the image can show is blended, and first mixed into its drawn copy unless the
    // picture is only moved.
    uint64_t GetUnits(uint64_t imageBytes) const { return Units(std::min(PixelBytes(m_layer.GetImage().get()), imageBytes)); }

    // Draws it into the image: its left and top count from the image's corner, and its blend
    // mode, alpha, rotation and scale apply. A drawn copy larger than was paid for (of a picture
    // scaled up) pays the rest once made.
    void DrawInto(const std::shared_ptr<ISurface>& image)
    {
        m_renderer->SetRenderTarget(image.get());
        image->Lock();
        m_layer.Draw(CMatrix2D(), 255.0f);
        image->Unlock();
        const uint64_t imageBytes = PixelBytes(image.get());
        const uint64_t drawn = std::min(PixelBytes(m_layer.GetRenderCache().get()), imageBytes);
        const uint64_t paid = std::min(PixelBytes(m_layer.GetImage().get()), imageBytes);
        if (drawn > paid) {
            CWorkBudget::SpendInForce(Units(drawn) - Units(paid));
        }
    }

private:
    uint64_t Units(uint64_t bytes) const
    {
        CMatrix2D transform;
        const_cast<CLayer&>(m_layer).ApplyTransform(transform);
        const IRect& clip = m_layer.GetClipRect();
        const bool drawnCopy =
            m_layer.GetMask() || transform.IsTransformed() || (clip.GetWidth() > 0 && clip.GetHeight() > 0);
        return bytes * (CWorkBudget::kBlendUnitsPerByte + (drawnCopy ? CWorkBudget::kResampleUnitsPerByte : 0));
    }

    std::shared_ptr<CNullRenderer> m_renderer;
    CLayer m_layer;
};

} // namespace

void CVordane::RemoveLayer(const std::string& id, bool replay)
{
    if (!HasLayerTree(m_stage)) {
        return;
    }
    std::vector<std::string> removed;
    m_stage->RemoveLayers(id, &removed);
    if (!replay) {
        for (const std::string& name : removed) {
            m_saveData->EraseLayerRecords(name);
        }
    }
    if (m_debugMode != 0) {
        LogMessage(3, "%s", m_stage->ListSurfaces(false).c_str());
        LogMessage(3, "%s", m_stage->ListSurfaces(true).c_str());
    }
}

void CVordane::TagLyc(CScriptBlock& block, bool replay)
{
    if (!HasLayerTree(m_stage)) {
        return;
    }
    CSurfaceManager& cache = *m_stage->m_surfaceCache;
    const uint64_t refusals = GetSaveRefusals();
    std::shared_ptr<ISurface> image = cache.Get(Param(block, "file"));
    if (!image) {
        if (StoppedAtSaveBound(refusals)) {
            return;
        }
        if (!HasParam(block, "width") || !HasParam(block, "height") || !HasParam(block, "color")) {
            LogAttribute(*this, 1, block, "file", kFileNotLoaded);
            return;
        }
        const std::string color = Param(block, "color");
        image = m_stage->m_surfaceFactory->Create();
        // The size comes from the script: a surface that cannot be made is refused here.
        if (!image
            || image->Init(IntParam(block, "width"), IntParam(block, "height"),
                           color.size() == 6 ? ISurface::PIXEL_BITS_24 : ISurface::PIXEL_BITS_32, 0)) {
            if (!StoppedAtSaveBound(refusals)) {
                LogScriptMessage(1, block, "[%s width=\"%s\" height=\"%s\"] %s", block.GetTagName().c_str(),
                                 Param(block, "width").c_str(), Param(block, "height").c_str(),
                                 GameText(kBadParameter).c_str());
            }
            return;
        }
        image->Lock();
        image->Fill(HexValue(color));
        image->Unlock();
    }
    std::shared_ptr<ISurface> mask;
    if (HasParam(block, "mask")) {
        mask = cache.Get(Param(block, "mask"));
        if (!mask || mask->GetPixelBits() != ISurface::PIXEL_BITS_8) {
            if (!StoppedAtSaveBound(refusals)) {
                LogAttribute(*this, 1, block, "mask", kFileNotLoaded);
            }
            cache.Release(image.get());
            if (mask) {
                cache.Release(mask.get());
            }
            return;
        }
    }
    const std::shared_ptr<ILayer> layer = MakeImageLayer(*m_stage, image, mask);
    if (!layer) {
        cache.Release(image.get());
        if (mask) {
            cache.Release(mask.get());
        }
        return;
    }
    ReleaseRefusedMask(cache, *layer, mask);
    const std::string id = Param(block, "id");
    RemoveLayer(id, replay);
    // The node gives its images back to the cache when the tree does not take it.
    if (PlaceLayer(*this, *m_stage, block, std::make_shared<CVordaneLayer>(m_stage->m_surfaceCache, layer)) &&
        !replay) {
        SetLayerRecord(*this, block);
    }
}

void CVordane::TagLyDel(CScriptBlock& block, bool replay)
{
    RemoveLayer(Param(block, "id"), replay);
}

void CVordane::TagLyProp(CScriptBlock& block, bool replay)
{
    if (!HasLayerTree(m_stage)) {
        return;
    }
    const std::string id = Param(block, "id");
    std::shared_ptr<CLayerSet> node = m_stage->m_rootLayer->FindChild(id);
    if (!node && id == "!") {
        node = m_stage->m_rootLayer;
    }
    if (!node && !id.empty() && id[0] == '~') {
        const auto message = m_stage->m_messageLayers.find(id.substr(1));
        if (message != m_stage->m_messageLayers.end() && message->second.textLayer) {
            ApplyLayerProperties(message->second.textLayer, block.GetParams());
            if (!replay) {
                RecordLayerProperties(*this, block);
            }
            return;
        }
    }
    if (!node) {
        LogAttribute(*this, 2, block, "id", kLayerNotFound);
        return;
    }
    if (const auto engineNode = std::dynamic_pointer_cast<CVordaneLayer>(node)) {
        // A save's block may not turn or scale its layers past what they may draw.
        CDrawnCost::SChange change;
        change.properties = &block.GetParams();
        if (CDrawnCost::ChangesCost(block.GetParams()) &&
            GetSavedBlockRun().RefusesDrawnChange(block, *m_stage->m_rootLayer,
                                                  engineNode == m_stage->m_rootLayer ? std::string() : id, change)) {
            return;
        }
        engineNode->ApplyProperties(block.GetParams());
    } else {
        ApplyLayerProperties(node->PrepareBackDisplay(), block.GetParams());
    }
    if (HasParam(block, "clickablethreshold")) {
        node->SetClickableThreshold(IntParam(block, "clickablethreshold"));
    }
    if (HasParam(block, "draggable")) {
        node->SetDraggable(Param(block, "draggable") != "0");
    }
    if (!replay) {
        RecordLayerProperties(*this, block);
    }
}

void CVordane::TagLyDrag(CScriptBlock& block, bool)
{
    if (!HasLayerTree(m_stage)) {
        return;
    }
    const std::shared_ptr<CLayerSet> node = m_stage->m_rootLayer->FindChild(Param(block, "id"));
    if (!node) {
        LogAttribute(*this, 2, block, "id", kLayerNotFound);
        return;
    }
    node->BeginDrag();
}

void CVordane::TagLyEdit(CScriptBlock& block, bool replay)
{
    if (!HasLayerTree(m_stage)) {
        return;
    }
    const std::shared_ptr<CLayerSet> node = m_stage->m_rootLayer->FindChild(Param(block, "id"));
    if (!node) {
        LogAttribute(*this, 2, block, "id", kLayerNotFound);
        return;
    }
    const std::shared_ptr<ISurface> original = node->GetImage();
    if (!original) {
        LogAttribute(*this, 2, block, "id", kNoSurface);
        return;
    }
    original->Lock();
    const bool reachable = original->GetLine(0) != nullptr;
    original->Unlock();
    if (!reachable) {
        LogAttribute(*this, 2, block, "id", kNoPixels);
        return;
    }

    const std::string mode = Param(block, "mode");
    std::unique_ptr<CBlendSource> blend;
    if (mode == "blend") {
        // A load draws the source as the record kept it: the layer play read, which its name may
        // find no more, with the properties it had then.
        std::shared_ptr<CLayerSet> source;
        if (replay && m_replayedSource.set) {
            source = m_replayedSource.node;
        } else {
            source = m_stage->m_rootLayer->FindChild(Param(block, "src"));
            if (!source) {
                LogAttribute(*this, 2, block, "src", kLayerNotFound);
                return;
            }
        }
        blend = std::make_unique<CBlendSource>(source.get());
        if (replay) {
            blend->UseState(Param(block, kSourceState));
        }
    }
    // The record keeps what the blend read of its source; a save's is charged before the edit.
    CScriptBlock record = block;
    CKeptCharge recordCharge;
    if (!replay) {
        record.GetParams().erase(kSourceState);
        if (blend) {
            record.GetParams()[kSourceState] = blend->GetState();
        }
        if (CSaveData::ChargeRecord(record, recordCharge)) {
            return;
        }
    }

    // A private copy, so that an image shared with other layers through the cache never changes;
    // a load edits the copy an earlier edit of the same load made where it stands, unless the
    // blend reads that very image.
    const auto replayedCopy = m_replayedCopies.find(original.get());
    const bool inPlace = replay && replayedCopy != m_replayedCopies.end() && replayedCopy->second.lock() == original &&
        (!blend || !blend->Reads(*original));
    const uint64_t refusals = GetSaveRefusals();
    const std::shared_ptr<ISurface> image = inPlace ? original : m_stage->m_surfaceFactory->Create();
    if (!image || (!inPlace && image->Init(original->GetWidth(), original->GetHeight(), original->GetPixelBits(), 0))) {
        if (!StoppedAtSaveBound(refusals)) {
            LogAttribute(*this, 1, block, "id", kNoCopy);
        }
        return;
    }
    // The copy's new pixels were paid when it was made; the copy itself and what the mode does
    // to it are paid before either is done, so a refused edit leaves the layer as it was.
    const uint64_t bytes = PixelBytes(image.get());
    const bool passes = mode == "negative" || mode == "add" || mode == "multiply";
    const uint64_t units = CWorkBudget::kPassUnitsPerByte * bytes * (passes ? 2 : 1) + (blend ? blend->GetUnits(bytes) : 0);
    if (CWorkBudget::ChargeInForce(units)) {
        return;
    }
    if (!inPlace) {
        CopyPixels(*image, *original);
        m_stage->m_surfaceCache->Release(original.get());
        if (replay) {
            m_replayedCopies[image.get()] = image;
        }
    }
    // A new image drops the layer's mask: it is given back to the copy. The same image, edited,
    // is drawn anew from its pixels.
    const std::shared_ptr<ISurface> mask = node->GetMask();
    node->SetImage(image);
    if (mask) {
        node->SetMask(mask);
    }

    if (mode == "negative") {
        EditPixels(*image, PIXEL_EDIT_NEGATIVE, 0);
    } else if (mode == "add") {
        EditPixels(*image, PIXEL_EDIT_ADD, HexValue(Param(block, "color")));
    } else if (mode == "multiply") {
        EditPixels(*image, PIXEL_EDIT_MULTIPLY, HexValue(Param(block, "color")));
    } else if (blend) {
        blend->DrawInto(image);
    }
    if (!replay) {
        m_saveData->AppendLayerRecord(Param(block, "id"), record, std::move(recordCharge));
    }
}

void CVordane::TagAnime(CScriptBlock& block, bool replay)
{
    if (!HasLayerTree(m_stage)) {
        return;
    }
    CSurfaceManager& cache = *m_stage->m_surfaceCache;
    const std::string mode = Param(block, "mode");
    std::shared_ptr<ISurface> image;
    std::shared_ptr<ISurface> mask;
    std::shared_ptr<ILayer> frame;
    // Until the frame is in an animation its surfaces are ours to give back.
    auto dropFrame = [&]() {
        if (image) {
            cache.Release(image.get());
        }
        if (mask && (!frame || frame->GetMask() == mask)) {
            cache.Release(mask.get());
        }
    };
    if (mode != "end") {
        const uint64_t refusals = GetSaveRefusals();
        image = cache.Get(Param(block, "file"));
        if (!image) {
            if (!StoppedAtSaveBound(refusals)) {
                LogAttribute(*this, 1, block, "file", kFileNotLoaded);
            }
            return;
        }
        if (HasParam(block, "mask")) {
            mask = cache.Get(Param(block, "mask"));
            if (!mask) {
                if (!StoppedAtSaveBound(refusals)) {
                    LogAttribute(*this, 1, block, "mask", kFileNotLoaded);
                }
                dropFrame();
                return;
            }
        }
        frame = MakeImageLayer(*m_stage, image, mask);
        if (!frame) {
            dropFrame();
            return;
        }
        ReleaseRefusedMask(cache, *frame, mask);
        ApplyLayerProperties(frame, block.GetParams());
    }

    const std::string id = Param(block, "id");
    if (mode == "init") {
        auto animation = std::make_shared<CAnimationLayer>();
        animation->Start(frame);
        RemoveLayer(id, replay);
        const auto node =
            std::make_shared<CVordaneLayer>(m_stage->m_surfaceCache, std::shared_ptr<IDisplayObject>(animation));
        if (PlaceLayer(*this, *m_stage, block, node) && !replay) {
            SetLayerRecord(*this, block);
        }
        return;
    }

    std::shared_ptr<CAnimationLayer> animation;
    if (const std::shared_ptr<CLayerSet> node = m_stage->m_rootLayer->FindChild(id)) {
        animation = std::dynamic_pointer_cast<CAnimationLayer>(node->PrepareBackDisplay());
    }
    if (!animation) {
        LogAttribute(*this, 1, block, "id", kAnimationNotFound);
        dropFrame();
        return;
    }
    if (mode == "add") {
        // A save's frame may not take its layers past what they may draw.
        CDrawnCost::SChange change;
        change.frame = frame.get();
        if (GetSavedBlockRun().RefusesDrawnChange(block, *m_stage->m_rootLayer, id, change)) {
            dropFrame();
            return;
        }
        animation->AddFrame(frame, uint32_t(IntParam(block, "time")));
    } else if (mode == "end") {
        animation->AddFrame(nullptr, uint32_t(IntParam(block, "time")));
    } else {
        // The frame of an unknown mode goes nowhere.
        dropFrame();
    }
    if (!replay) {
        AppendLayerRecord(*this, block);
    }
}

void CVordane::TagFlip(CScriptBlock&, bool)
{
    if (m_stage) {
        m_stage->EndTransition();
    }
}

} // namespace vordane
