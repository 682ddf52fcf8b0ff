// Condition language of "Evaluate Expression": quoted texts compared as byte strings, joined
// strictly left to right by "and" / "or", with parentheses. Answers "TRUE", "FALSE" or "ERROR".
#pragma once

#include <string>
#include <string_view>

namespace wyx::script {

// Parenthesis levels a condition may nest; one more level answers "ERROR".
inline constexpr int kMaxConditionDepth = 256;

// "TRUE", "FALSE" or "ERROR" (any syntax fault, unknown operator or connective, text left over,
// nesting past kMaxConditionDepth). Never raises for a bad condition.
std::string Evaluate(std::string_view condition);

// Every "$" is read as a double quote (so an unexpanded $NAME$ reads as the text "NAME"); true
// unless that evaluates to "ERROR".
bool IsValidExpression(std::string_view condition);

}  // namespace wyx::script
