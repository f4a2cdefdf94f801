#include "classes/common/script/CCompute.h"

#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text/NumberText.h"

namespace vordane {

namespace {

// Deeper nesting than any script needs; it keeps hostile text from exhausting the stack.
const std::size_t kMaxDepth = 200;
// Word lists that grew beyond this are given back after the evaluation.
const std::size_t kKeptWordCapacity = 1024;

const int32_t kPassMasks[] = {
    CCompute::OPERATOR_MULTIPLY | CCompute::OPERATOR_DIVIDE | CCompute::OPERATOR_REMAINDER,
    CCompute::OPERATOR_ADD | CCompute::OPERATOR_SUBTRACT,
    CCompute::OPERATOR_LESS | CCompute::OPERATOR_GREATER | CCompute::OPERATOR_LESS_EQUAL
        | CCompute::OPERATOR_GREATER_EQUAL,
    CCompute::OPERATOR_EQUAL | CCompute::OPERATOR_NOT_EQUAL,
    CCompute::OPERATOR_AND,
    CCompute::OPERATOR_OR,
};
const int32_t kSignPassMask = CCompute::OPERATOR_ADD | CCompute::OPERATOR_SUBTRACT;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool HasHexPrefix(const char* p)
{
    return p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

int OperatorLength(int32_t op)
{
    switch (op) {
    case CCompute::OPERATOR_LESS_EQUAL:
    case CCompute::OPERATOR_GREATER_EQUAL:
    case CCompute::OPERATOR_EQUAL:
    case CCompute::OPERATOR_NOT_EQUAL:
    case CCompute::OPERATOR_AND:
    case CCompute::OPERATOR_OR:
        return 2;
    default:
        return 1;
    }
}

uint32_t ToBits(int32_t value)
{
    return static_cast<uint32_t>(value);
}

} // namespace

CCompute::CCompute() = default;

CCompute::~CCompute() = default;

void CCompute::AddQuoteChar(char c)
{
    m_quoteChars.insert(c);
    m_isQuote[static_cast<unsigned char>(c)] = true;
}

void CCompute::SetCharsetKind(int kind)
{
    m_charsetKind = kind;
}

int CCompute::GetCharsetKind() const
{
    return m_charsetKind;
}

const std::set<char>& CCompute::GetQuoteChars() const
{
    return m_quoteChars;
}

void CCompute::SetQuoteChars(const std::set<char>& quoteChars)
{
    m_quoteChars = quoteChars;
    for (bool& isQuote : m_isQuote)
        isQuote = false;
    for (char c : m_quoteChars)
        m_isQuote[static_cast<unsigned char>(c)] = true;
}

bool CCompute::IsQuoteChar(char c) const
{
    return m_isQuote[static_cast<unsigned char>(c)];
}

std::string CCompute::Compute(const char* expression)
{
    m_builtText = 0;
    m_textLimitHit = false;
    m_workRefused = false;
    return EvaluateWhole(expression);
}

std::string CCompute::ComputeRounds(std::string text, std::size_t rounds)
{
    m_builtText = 0;
    m_textLimitHit = false;
    m_workRefused = false;
    // The empty text evaluates to itself: once there, the remaining rounds change nothing.
    for (std::size_t round = 0; round < rounds && !text.empty(); ++round) {
        // A round reads the whole text the round before built, so it counts as built again:
        // otherwise a long text that names itself could be read round after round without end.
        if (BuildText(text.size()))
            return std::string();
        text = EvaluateWhole(text.c_str());
        if (m_textLimitHit || m_workRefused)
            return std::string();
    }
    return text;
}

std::string CCompute::EvaluateWhole(const char* expression)
{
    std::string result;
    if (expression != nullptr) {
        m_aborted = false;
        const char* cursor = expression;
        CVariant* value = Evaluate(&cursor);
        if (value != nullptr && !m_aborted)
            result = value->GetText();
    }
    ReleaseTemporaries();
    return result;
}

void CCompute::ReleaseTemporaries()
{
    m_temporaries.clear();
    for (auto& words : m_wordLists) {
        words.clear();
        if (words.capacity() > kKeptWordCapacity)
            words.shrink_to_fit();
    }
}

bool CCompute::BuildText(std::size_t size)
{
    if (size > kTextLimit - m_builtText) {
        m_textLimitHit = true;
        m_aborted = true;
        return true;
    }
    if (ChargeText(size))
        return true;
    m_builtText += size;
    return false;
}

bool CCompute::ChargeText(std::size_t size)
{
    if (CWorkBudget::IsAnyInForce() && CWorkBudget::ChargeInForce(CWorkBudget::kTextUnitsPerByte * uint64_t(size))) {
        m_workRefused = true;
        m_aborted = true;
        return true;
    }
    return false;
}

int32_t CCompute::GetOperator(const char* p)
{
    const char c0 = p[0];
    const char c1 = p[1];
    if (c1 == '&')
        return c0 == '&' ? OPERATOR_AND : OPERATOR_NONE;
    if (c1 == '=') {
        switch (c0) {
        case '!': return OPERATOR_NOT_EQUAL;
        case '<': return OPERATOR_LESS_EQUAL;
        case '=': return OPERATOR_EQUAL;
        case '>': return OPERATOR_GREATER_EQUAL;
        default: return OPERATOR_NONE;
        }
    }
    if (c1 == '|')
        return c0 == '|' ? OPERATOR_OR : OPERATOR_NONE;
    switch (c0) {
    case '%': return OPERATOR_REMAINDER;
    case '*': return OPERATOR_MULTIPLY;
    case '+': return OPERATOR_ADD;
    case '-': return OPERATOR_SUBTRACT;
    case '/': return OPERATOR_DIVIDE;
    case '<': return OPERATOR_LESS;
    case '>': return OPERATOR_GREATER;
    default: return OPERATOR_NONE;
    }
}

CVariant* CCompute::NewNumber(const char* digits, int base)
{
    return NewInt(ReadLong32(digits, base));
}

CVariant* CCompute::NewInt(int32_t value)
{
    m_temporaries.emplace_back();
    CVariant* variant = &m_temporaries.back();
    variant->SetInt(value);
    return variant;
}

CVariant* CCompute::NewText(const std::string& text)
{
    m_temporaries.emplace_back();
    CVariant* variant = &m_temporaries.back();
    variant->SetText(text);
    return variant;
}

CVariant* CCompute::GetVariable(const std::string& name)
{
    CVariant* value = Find(name);
    if (value == nullptr) {
        SetInt(name, 0);
        value = Find(name);
    }
    return value;
}

namespace {

// An operand may only follow an operator (or start the list).
bool MayTakeOperand(const std::vector<CCompute::COneWord>& words)
{
    return words.empty() || words.back().kind == CCompute::WORD_OPERATOR;
}

} // namespace

// Reads a number token; a "+" or "-" standing first or after another operator is its sign.
bool CCompute::ScanNumber(const char** cursor, std::vector<COneWord>& words)
{
    const char* start = *cursor;
    const char* p = start;
    int base = 10;
    if (HasHexPrefix(p)) {
        base = 16;
        p += 2;
        while (DigitValue(*p, 16) >= 0)
            ++p;
    } else {
        while (IsDigit(*p))
            ++p;
    }
    *cursor = p;

    bool negate = false;
    if (!words.empty()) {
        if (words.back().kind != WORD_OPERATOR)
            return true;
        if (words.size() == 1 || words[words.size() - 2].kind == WORD_OPERATOR) {
            const int32_t sign = words.back().op;
            if (sign == OPERATOR_SUBTRACT)
                negate = true;
            else if (sign != OPERATOR_ADD)
                return true;
            words.pop_back();
        }
    }
    CVariant* number = NewNumber(start, base);
    if (negate)  // the magnitude is at most 2147483647, so this cannot overflow
        number->SetInt(-number->GetInt());
    words.push_back(COneWord{WORD_OPERAND, number, OPERATOR_NONE});
    return false;
}

// Reads a string literal from its opening quote. Any quote character closes it; a backslash
// makes the next character literal. Characters are stepped whole, so a trail byte never closes
// or escapes, and the terminator always ends the scan. An unclosed literal is dropped.
bool CCompute::ScanString(const char** cursor, std::vector<COneWord>& words)
{
    const char* p = *cursor + 1;
    std::string text;
    while (*p != '\0' && !IsQuoteChar(*p)) {
        if (*p == '\\') {
            ++p;
            if (*p == '\0')
                break;
        }
        const std::size_t length = CharLength(p, m_charsetKind);
        text.append(p, length);
        p += length;
    }
    if (*p == '\0') {
        *cursor = p;
        return false;
    }
    *cursor = p + 1;
    if (!MayTakeOperand(words))
        return true;
    words.push_back(COneWord{WORD_OPERAND, NewText(text), OPERATOR_NONE});
    return false;
}

bool CCompute::FinishName(std::string& name, const char* nameStart, const char* end,
                          std::vector<COneWord>& words)
{
    if (!MayTakeOperand(words))
        return true;
    name.append(nameStart, static_cast<std::size_t>(end - nameStart));
    words.push_back(COneWord{WORD_OPERAND, GetVariable(name), OPERATOR_NONE});
    return false;
}

CVariant* CCompute::Evaluate(const char** cursor)
{
    if (m_depth >= kMaxDepth) {
        m_aborted = true;
        return nullptr;
    }
    if (m_wordLists.size() <= m_depth)
        m_wordLists.emplace_back();
    // References into a deque survive its growth at the end, which deeper levels may cause.
    std::vector<COneWord>& words = m_wordLists[m_depth];
    words.clear();
    ++m_depth;

    const char* p = *cursor;
    std::string name;               // the name so far, indexes included
    const char* nameStart = nullptr;  // non-null while inside a name
    int32_t operatorsSeen = 0;
    bool failed = false;
    bool closed = false;

    while (*p != '\0' && !failed && !closed && !m_aborted) {
        const char c = *p;
        if (nameStart == nullptr) {
            int32_t op;
            if (IsBlank(c)) {
                ++p;
            } else if (IsDigit(c)) {
                failed = ScanNumber(&p, words);
            } else if (IsQuoteChar(c)) {
                failed = ScanString(&p, words);
            } else if ((op = GetOperator(p)) != OPERATOR_NONE) {
                words.push_back(COneWord{WORD_OPERATOR, nullptr, op});
                operatorsSeen |= op;
                p += OperatorLength(op);
            } else if (c == '(') {
                if (!MayTakeOperand(words)) {
                    failed = true;
                } else {
                    ++p;
                    // Appended even without a value; the reduction then fails.
                    CVariant* inner = Evaluate(&p);
                    words.push_back(COneWord{WORD_OPERAND, inner, OPERATOR_NONE});
                }
            } else if (c == ')') {
                ++p;
                closed = true;
            } else {
                name.clear();
                nameStart = p;
                p += CharLength(p, m_charsetKind);
            }
        } else {
            if (IsBlank(c)) {
                failed = FinishName(name, nameStart, p, words);
                nameStart = nullptr;
                ++p;
            } else if (IsQuoteChar(c)) {
                failed = true;
            } else if (c == '(') {
                name.append(nameStart, static_cast<std::size_t>(p - nameStart));
                ++p;
                CVariant* index = Evaluate(&p);
                if (index == nullptr) {
                    failed = true;
                } else {
                    // Counted before it is copied: a refused text is never made.
                    failed = BuildText(index->GetTextSize());
                    if (!failed)
                        name += index->GetText();
                    nameStart = p;
                }
            } else if (c == ')') {
                failed = FinishName(name, nameStart, p, words);
                nameStart = nullptr;
                ++p;
                closed = true;
            } else if (GetOperator(p) != OPERATOR_NONE) {
                failed = FinishName(name, nameStart, p, words);
                nameStart = nullptr;
            } else {
                // Whole characters, so a trail byte is never read as an operator or bracket.
                p += CharLength(p, m_charsetKind);
            }
        }
    }
    if (!failed && !m_aborted && nameStart != nullptr)
        failed = FinishName(name, nameStart, p, words);

    *cursor = p;
    CVariant* value = nullptr;
    if (!failed && !m_aborted)
        value = Reduce(words, operatorsSeen);
    --m_depth;
    return value;
}

CVariant* CCompute::Reduce(std::vector<COneWord>& words, int32_t operatorsSeen)
{
    if (words.empty())
        return nullptr;
    for (const COneWord& word : words) {
        if (word.kind == WORD_OPERAND && word.operand == nullptr)
            return nullptr;
    }

    for (int32_t mask : kPassMasks) {
        if ((operatorsSeen & mask) == 0)
            continue;
        // Compacts the list in place: out is the length of the reduced front part.
        std::size_t out = 0;
        std::size_t i = 0;
        while (i < words.size()) {
            const COneWord word = words[i];
            if (word.kind != WORD_OPERATOR || (word.op & mask) == 0) {
                words[out++] = word;
                ++i;
                continue;
            }
            if (out == 0 && mask == kSignPassMask) {
                // A leading sign is left alone here; it fails below for want of a value.
                words[out++] = word;
                ++i;
                continue;
            }
            if (out == 0 || words[out - 1].kind != WORD_OPERAND || i + 1 >= words.size()
                || words[i + 1].kind != WORD_OPERAND)
                return nullptr;
            CVariant* result = Apply(word.op, words[out - 1].operand, words[i + 1].operand);
            if (result == nullptr)
                return nullptr;
            words[out - 1].operand = result;
            i += 2;
        }
        words.resize(out);
    }

    return words.front().kind == WORD_OPERAND ? words.front().operand : nullptr;
}

CVariant* CCompute::Apply(int32_t op, CVariant* left, CVariant* right)
{
    switch (op) {
    case OPERATOR_MULTIPLY:
        return NewInt(AsSigned32(ToBits(left->GetInt()) * ToBits(right->GetInt())));
    case OPERATOR_DIVIDE:
    case OPERATOR_REMAINDER: {
        const int32_t dividend = left->GetInt();
        const int32_t divisor = right->GetInt();
        if (divisor == 0)
            return nullptr;
        // The one quotient that overflows: it wraps like the other operations, and the
        // remainder is 0; neither reaches the CPU's divide.
        if (divisor == -1)
            return NewInt(op == OPERATOR_DIVIDE ? AsSigned32(0u - ToBits(dividend)) : 0);
        return NewInt(op == OPERATOR_DIVIDE ? dividend / divisor : dividend % divisor);
    }
    case OPERATOR_ADD:
        if (left->IsNumeric() && right->IsNumeric())
            return NewInt(AsSigned32(ToBits(left->GetInt()) + ToBits(right->GetInt())));
        {
            // Counted before anything is copied: a refused text is never made.
            if (BuildText(left->GetTextSize() + right->GetTextSize()))
                return nullptr;
            const std::string leftText = left->GetText();
            const std::string rightText = right->GetText();
            return NewText(leftText + rightText);
        }
    case OPERATOR_SUBTRACT:
        return NewInt(AsSigned32(ToBits(left->GetInt()) - ToBits(right->GetInt())));
    case OPERATOR_LESS:
        return NewInt(left->GetInt() < right->GetInt() ? 1 : 0);
    case OPERATOR_GREATER:
        return NewInt(left->GetInt() > right->GetInt() ? 1 : 0);
    case OPERATOR_LESS_EQUAL:
        return NewInt(left->GetInt() <= right->GetInt() ? 1 : 0);
    case OPERATOR_GREATER_EQUAL:
        return NewInt(left->GetInt() >= right->GetInt() ? 1 : 0);
    case OPERATOR_EQUAL:
    case OPERATOR_NOT_EQUAL: {
        bool equal;
        if (left->IsText() || right->IsText()) {
            // Copied and compared whole: paid for as text built, before anything is copied.
            if (ChargeText(left->GetTextSize() + right->GetTextSize()))
                return nullptr;
            equal = left->GetText() == right->GetText();
        } else {
            equal = left->GetInt() == right->GetInt();
        }
        return NewInt(equal == (op == OPERATOR_EQUAL) ? 1 : 0);
    }
    case OPERATOR_AND:
        return NewInt(left->GetInt() != 0 && right->GetInt() != 0 ? 1 : 0);
    case OPERATOR_OR:
        return NewInt(left->GetInt() != 0 || right->GetInt() != 0 ? 1 : 0);
    default:
        return nullptr;
    }
}

} // namespace vordane
