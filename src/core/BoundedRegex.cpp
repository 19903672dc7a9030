#include "BoundedRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <new>

namespace {

constexpr qint64 PaintBudgetMs = 20;

PCRE2_SPTR16 Units(QStringView text) {
    // A view of a null string has no data, which PCRE2 would take for an error.
    static const char16_t empty[1] = {0};
    return reinterpret_cast<PCRE2_SPTR16>(text.isEmpty() ? empty : text.utf16());
}

QString ErrorText(int error) {
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message(error, buffer, 256);
    return length > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length) : QString();
}

struct StackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

// The JIT's stack for the matches of this thread, made at its first match that needs more than
// the small stack the JIT starts with (a stack must never serve two matches at once).
pcre2_jit_stack* ThreadStack(void*) {
    thread_local std::unique_ptr<pcre2_jit_stack, StackDeleter> stack(
        pcre2_jit_stack_create(32 * 1024, RegexJitStackBytes, nullptr));
    return stack.get();
}

}  // namespace

struct BoundedRegex::Code {
    pcre2_code* code = nullptr;

    ~Code() { pcre2_code_free(code); }
};

BoundedRegex::BoundedRegex(QStringView pattern, RegexOptions options) {
    uint32_t flags = PCRE2_UTF;
    if (options.caseless) flags |= PCRE2_CASELESS;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    if (options.unicodeClasses) flags |= PCRE2_UCP;
    int error = 0;
    PCRE2_SIZE offset = 0;
    auto code = std::make_shared<Code>();
    code->code = pcre2_compile(Units(pattern), PCRE2_SIZE(pattern.size()), flags, &error, &offset, nullptr);
    if (code->code == nullptr) {
        error_ = ErrorText(error);
        errorOffset_ = qsizetype(offset);
        return;
    }
    // Without JIT support the interpreter serves, under the same bounds.
    pcre2_jit_compile(code->code, PCRE2_JIT_COMPLETE);
    code_ = std::move(code);
}

struct RegexMatch::State {
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    Accept accept = nullptr;
    QStringView subject;

    ~State() {
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
};

RegexMatch::RegexMatch(const BoundedRegex& regex) : code_(regex.code_), state_(std::make_unique<State>()) {
    if (!code_) return;
    state_->data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
    state_->context = pcre2_match_context_create(nullptr);
    if (state_->data == nullptr || state_->context == nullptr) throw std::bad_alloc();
    pcre2_set_match_limit(state_->context, RegexMatchLimit);
    pcre2_set_heap_limit(state_->context, RegexHeapLimitKiB);
    pcre2_jit_stack_assign(state_->context, ThreadStack, nullptr);
}

RegexMatch::~RegexMatch() = default;

void RegexMatch::SetCallout(Accept accept) {
    state_->accept = accept;
    if (state_->context == nullptr) return;
    pcre2_set_callout(
        state_->context,
        [](pcre2_callout_block* block, void* data) {
            const State& state = *static_cast<const State*>(data);
            if (state.accept == nullptr) return 0;
            return state.accept(state.subject, qsizetype(block->start_match), qsizetype(block->current_position)) ? 0
                                                                                                                  : 1;
        },
        state_.get());
}

MatchEnd RegexMatch::Find(QStringView subject, qsizetype from, qsizetype* start, qsizetype* end) {
    if (!code_ || from > subject.size()) return MatchEnd::None;
    state_->subject = subject;
    const int result = pcre2_match(code_->code, Units(subject), PCRE2_SIZE(subject.size()), PCRE2_SIZE(from),
                                   PCRE2_NO_UTF_CHECK, state_->data, state_->context);
    if (result >= 0) {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(state_->data);
        *start = qsizetype(vector[0]);
        // \K in a lookahead can leave the end before the start.
        *end = qsizetype(std::max(vector[1], vector[0]));
        return MatchEnd::Found;
    }
    if (result == PCRE2_ERROR_NOMATCH) return MatchEnd::None;
    // Every other failure is a bound reached: steps, memory, the JIT's stack (or the stack
    // itself could not be had, which leaves the same: no answer).
    return MatchEnd::GaveUp;
}

PaintBudget::PaintBudget() {
    started_.start();
}

bool PaintBudget::Spent() const {
    return started_.elapsed() > PaintBudgetMs;
}
