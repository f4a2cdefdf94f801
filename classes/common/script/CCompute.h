#pragma once

#include "classes/common/script/CVariables.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace vordane {

// Evaluates the expressions of the scenario language over the variables of this store:
// 32-bit integer arithmetic, text concatenation, comparisons and logic, with variable names
// built from sub-expressions ("a(n)" names "a2" when n is 2). Every result is text; a failure
// gives the empty text.
class CCompute : public CVariables
{
public:
    // Values are bit flags so that each reduction pass picks its operators by a mask.
    enum OPERATOR : int32_t {
        OPERATOR_NONE = 0,
        OPERATOR_MULTIPLY = 0x4,
        OPERATOR_DIVIDE = 0x8,
        OPERATOR_REMAINDER = 0x10,
        OPERATOR_ADD = 0x20,
        OPERATOR_SUBTRACT = 0x40,
        OPERATOR_LESS = 0x200,
        OPERATOR_GREATER = 0x400,
        OPERATOR_LESS_EQUAL = 0x800,
        OPERATOR_GREATER_EQUAL = 0x1000,
        OPERATOR_EQUAL = 0x2000,
        OPERATOR_NOT_EQUAL = 0x4000,
        OPERATOR_AND = 0x40000,
        OPERATOR_OR = 0x80000
    };

    enum WORD_KIND : int32_t { WORD_OPERAND = 1, WORD_OPERATOR = 2 };

    // One element of the word list of an evaluation.
    struct COneWord
    {
        int32_t kind;
        CVariant* operand;  // null for an operator (and for a parenthesis without value)
        int32_t op;         // OPERATOR_NONE for an operand
    };

    // The most text one evaluation may build, by concatenation and by indexed names: beyond it
    // the evaluation fails, so that no text (a variable that names itself, evaluated again and
    // again) can double until the memory runs out.
    static constexpr std::size_t kTextLimit = 16u << 20;

    CCompute();
    ~CCompute() override;

    void AddQuoteChar(char c);
    void SetCharsetKind(int kind);
    int GetCharsetKind() const;

    // The text of the expression's value; "" when it cannot be evaluated. Reading a missing
    // variable creates it as 0.
    std::string Compute(const char* expression);
    // The text evaluated rounds times, each round evaluating the value of the round before (a
    // parameter "$$name" is the value of the variable that name's value names). All rounds share
    // one bound: the text they build and the text each round is handed count together.
    std::string ComputeRounds(std::string text, std::size_t rounds);
    // Whether the last Compute or ComputeRounds failed because it would have built more than
    // kTextLimit.
    bool HitTextLimit() const { return m_textLimitHit; }
    // Whether it failed because the work budget in force (CWorkBudget) refused the text it was
    // about to build or compare: what runs for a save pays for every text on the way, not only
    // for the result. With no budget in force nothing is charged and this never happens.
    bool HitWorkLimit() const { return m_workRefused; }

protected:
    // Evaluates from the cursor to the end of the text or up to and including the ")" that
    // closes this level; the cursor is left after it. Null on failure. The value may be a
    // temporary that lives until Compute returns.
    CVariant* Evaluate(const char** cursor);

    // The operator starting at p (OPERATOR_NONE when there is none); p[0] is not the terminator.
    static int32_t GetOperator(const char* p);
    bool IsQuoteChar(char c) const;
    // A temporary read from the digits at p in base 10 or 16 as a 32-bit strtol reads them.
    CVariant* NewNumber(const char* digits, int base);
    CVariant* NewInt(int32_t value);
    CVariant* NewText(const std::string& text);
    // The stored value of the name; a missing name is first created as 0.
    CVariant* GetVariable(const std::string& name);

    const std::set<char>& GetQuoteChars() const;
    void SetQuoteChars(const std::set<char>& quoteChars);

private:
    // One evaluation of the whole text, counting on the bound from where it stands.
    std::string EvaluateWhole(const char* expression);
    bool ScanNumber(const char** cursor, std::vector<COneWord>& words);
    bool ScanString(const char** cursor, std::vector<COneWord>& words);
    bool FinishName(std::string& name, const char* nameStart, const char* end,
                    std::vector<COneWord>& words);
    CVariant* Reduce(std::vector<COneWord>& words, int32_t operatorsSeen);
    CVariant* Apply(int32_t op, CVariant* left, CVariant* right);
    void ReleaseTemporaries();
    // Counts text about to be built; TRUE (and the evaluation aborted) beyond kTextLimit, or
    // when the work budget in force refuses it (ChargeText).
    bool BuildText(std::size_t size);
    // Charges the work of size bytes of text made or read whole to the budget in force; TRUE
    // (and the evaluation aborted) when it refuses them.
    bool ChargeText(std::size_t size);

    std::set<char> m_quoteChars;
    bool m_isQuote[256] = {};
    // Values made during one evaluation; a deque keeps their addresses while it grows.
    std::deque<CVariant> m_temporaries;
    int32_t m_charsetKind = 0;

    // Word lists by nesting level, kept between evaluations to spare allocations.
    std::deque<std::vector<COneWord>> m_wordLists;
    std::size_t m_depth = 0;
    // Set when the nesting limit is hit; the evaluation then fails at every level.
    bool m_aborted = false;
    // The text built by this evaluation (or these rounds) so far.
    std::size_t m_builtText = 0;
    bool m_textLimitHit = false;
    bool m_workRefused = false;
};

} // namespace vordane
