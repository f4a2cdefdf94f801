/*
 * Keeps one input context per top-level window in a map, and hands out each context's address as
 * its HIMC. ContextOf looks that address up among the live contexts, so a handle whose context was
 * forgotten or reset finds nothing. SDL editing and commit events enter through
 * TranslateTextEditing and TranslateCompositionResult. These post WM_IME_STARTCOMPOSITION,
 * WM_IME_COMPOSITION and WM_IME_ENDCOMPOSITION, and the composition strings are parked under a
 * serial carried in wParam. When a composition message is taken from the queue, TakeImeMessage
 * moves its strings into the context, which ImmGetCompositionString then reads. SDL text input
 * starts at the first ImmGetContext and stops only in ResetInputContexts.
 */
#include "platform/window/Ime.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/window/Window.h"
#include "platform/window/WindowInternal.h"

namespace vordane::platform {

namespace {

struct InputContext {
    HWND window = nullptr;
    bool open = false;
    // Between a composition's first text and its end.
    bool composing = false;
    std::string composition;
    std::string result;
    std::vector<std::string> candidates;
    uint32_t selection = 0;
    // Raised by ImmGetContext and lowered by ImmReleaseContext, never below zero.
    int holders = 0;
};

// The strings of a posted composition message, until it is taken from the queue.
struct Payload {
    std::string composition;
    std::string result;
};

struct ImeState {
    std::map<HWND, std::unique_ptr<InputContext>> contexts;
    std::map<WPARAM, Payload> payloads;
    // Starts at 1 and only grows, so each queued composition message carries a wParam distinct
    // from every other payload still held.
    WPARAM nextSerial = 1;
    bool textInputOn = false;
};

ImeState& I()
{
    static ImeState state;
    return state;
}

InputContext* ContextOf(HIMC context)
{
    for (auto& entry : I().contexts) {
        // The address comparison is linear over all top-level windows; a handle from another
        // source never matches and yields null.
        if (reinterpret_cast<HIMC>(entry.second.get()) == context) {
            return entry.second.get();
        }
    }
    return nullptr;
}

InputContext& ContextFor(HWND topLevel)
{
    // operator[] inserts an empty pointer for a new window, which is filled at once, so a
    // top-level window's context is created on its first use.
    std::unique_ptr<InputContext>& context = I().contexts[topLevel];
    if (!context) {
        context = std::make_unique<InputContext>();
        context->window = topLevel;
    }
    return *context;
}

void StartTextInput()
{
    // SDL text input and its hints are set up once; later calls return at once until
    // ResetInputContexts clears the flag.
    if (I().textInputOn) {
        return;
    }
    // Compositions longer than 32 bytes arrive whole; the text is drawn by the program itself.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "1");
    SDL_StartTextInput();
    I().textInputOn = true;
}

// The window of the top-level window that takes keyboard input.
HWND FocusIn(HWND topLevel)
{
    const HWND focus = GetFocus();
    // Falls back to the top-level window when the focus is nowhere or lies in another top-level
    // window.
    if (focus != nullptr && internal::TopLevelOf(focus) == topLevel) {
        return focus;
    }
    return topLevel;
}

void PostComposition(HWND target, LPARAM kind, Payload payload)
{
    const WPARAM serial = I().nextSerial++;
    // The strings are stored before posting, since the serial in wParam is the only link from the
    // message back to them.
    I().payloads[serial] = std::move(payload);
    // When PostMessage returns true, the payload is dropped at once.
    if (PostMessage(target, WM_IME_COMPOSITION, serial, kind)) {
        I().payloads.erase(serial);
    }
}

} // namespace

HIMC ImmGetContext(HWND hwnd)
{
    if (!IsWindow(hwnd)) {
        return nullptr;
    }
    InputContext& context = ContextFor(internal::TopLevelOf(hwnd));
    context.holders += 1;
    StartTextInput();
    return reinterpret_cast<HIMC>(&context);
}

bool ImmReleaseContext(HWND, HIMC context)
{
    InputContext* found = ContextOf(context);
    if (found == nullptr) {
        return true;
    }
    // Releasing more often than getting keeps the count at zero instead of going negative.
    found->holders = std::max(0, found->holders - 1);
    return false;
}

bool ImmSetOpenStatus(HIMC context, bool open)
{
    InputContext* found = ContextOf(context);
    if (found == nullptr) {
        return true;
    }
    if (found->open != open) {
        found->open = open;
        // Only a real change posts the notice, so setting the same status twice posts one message.
        PostMessage(FocusIn(found->window), WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    }
    return false;
}

bool ImmGetOpenStatus(HIMC context)
{
    InputContext* found = ContextOf(context);
    return found != nullptr && found->open;
}

int32_t ImmGetCompositionString(HIMC context, LPARAM index, char* buffer, uint32_t size)
{
    InputContext* found = ContextOf(context);
    if (found == nullptr) {
        return 0;
    }
    const std::string* text = nullptr;
    if (index == GCS_COMPSTR) {
        text = &found->composition;
    } else if (index == GCS_RESULTSTR) {
        text = &found->result;
    } else {
        return 0;
    }
    if (buffer == nullptr || size == 0) {
        return static_cast<int32_t>(text->size());
    }
    // Copies at most size bytes with no terminator: a 6-byte string with size 4 yields 4 bytes,
    // which may end inside a UTF-8 character.
    const size_t copied = std::min<size_t>(text->size(), size);
    text->copy(buffer, copied);
    return static_cast<int32_t>(copied);
}

bool ImmGetCandidateList(HIMC context, std::vector<std::string>& candidates, uint32_t& selection)
{
    InputContext* found = ContextOf(context);
    if (found == nullptr || found->candidates.empty()) {
        return true;
    }
    candidates = found->candidates;
    selection = found->selection;
    return false;
}

void SetCandidateList(HWND hwnd, const std::vector<std::string>& candidates, uint32_t selection)
{
    if (!IsWindow(hwnd)) {
        return;
    }
    InputContext& context = ContextFor(internal::TopLevelOf(hwnd));
    const bool shown = !context.candidates.empty();
    context.candidates = candidates;
    // The selection is clamped to the last entry, so 3 candidates with selection 7 give 2; an
    // empty list gives 0.
    context.selection = candidates.empty() ? 0 : std::min<uint32_t>(selection, uint32_t(candidates.size() - 1));
    // An empty list closes; a list replacing a shown one changes it; a list with none shown before
    // opens.
    const WPARAM notice = candidates.empty() ? IMN_CLOSECANDIDATE : (shown ? IMN_CHANGECANDIDATE : IMN_OPENCANDIDATE);
    PostMessage(FocusIn(context.window), WM_IME_NOTIFY, notice, 0);
}

namespace internal {

void TranslateTextEditing(HWND target, const char* text)
{
    InputContext& context = ContextFor(TopLevelOf(target));
    const std::string composition = text != nullptr ? text : "";
    if (!composition.empty()) {
        // The start message is posted only for the first non-empty text of a composition; later
        // edits post only WM_IME_COMPOSITION.
        if (!context.composing) {
            context.composing = true;
            PostMessage(target, WM_IME_STARTCOMPOSITION, 0, 0);
        }
        PostComposition(target, GCS_COMPSTR, Payload{composition, std::string()});
        return;
    }
    // The composition was emptied: cancelled, or about to be committed.
    if (context.composing) {
        context.composing = false;
        PostMessage(target, WM_IME_ENDCOMPOSITION, 0, 0);
    }
}

bool TranslateCompositionResult(HWND target, const char* text)
{
    InputContext& context = ContextFor(TopLevelOf(target));
    // False when no composition was in progress, so the caller learns the text did not end one.
    if (!context.composing) {
        return false;
    }
    context.composing = false;
    PostComposition(target, GCS_RESULTSTR, Payload{std::string(), text != nullptr ? text : ""});
    // The result is posted before the end message, so it is taken while the window still treats
    // the composition as running.
    PostMessage(target, WM_IME_ENDCOMPOSITION, 0, 0);
    return true;
}

void TakeImeMessage(const MSG& message)
{
    if (message.message != WM_IME_COMPOSITION) {
        return;
    }
    auto payload = I().payloads.find(message.wParam);
    if (payload == I().payloads.end()) {
        return;
    }
    // For a window that no longer exists, the payload is still erased below, so its strings are
    // not kept.
    if (message.hwnd != nullptr && IsWindow(message.hwnd)) {
        InputContext& context = ContextFor(TopLevelOf(message.hwnd));
        if ((message.lParam & GCS_COMPSTR) != 0) {
            context.composition = payload->second.composition;
        }
        if ((message.lParam & GCS_RESULTSTR) != 0) {
            context.result = payload->second.result;
            // A committed result also clears the composition string, so GCS_COMPSTR reads empty
            // after the commit.
            context.composition.clear();
        }
    }
    I().payloads.erase(payload);
}

void ForgetInputContext(HWND hwnd)
{
    // Erasing frees the context, so any HIMC handed out for this window stops matching in
    // ContextOf.
    I().contexts.erase(hwnd);
}

void ResetInputContexts()
{
    ImeState& state = I();
    state.contexts.clear();
    state.payloads.clear();
    // SDL_StopTextInput is called only if text input was started and SDL video is still
    // initialised.
    if (state.textInputOn && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_StopTextInput();
    }
    state.textInputOn = false;
}

void SetTextInputArea(const RECT& screenRect)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    // RECT edges become origin and size: {100, 200, 300, 230} gives x 100, y 200, w 200, h 30.
    SDL_Rect area{screenRect.left, screenRect.top, screenRect.right - screenRect.left,
                  screenRect.bottom - screenRect.top};
    SDL_SetTextInputRect(&area);
}

} // namespace internal

} // namespace vordane::platform
