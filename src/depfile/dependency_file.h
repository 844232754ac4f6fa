// Dependency files for make: one rule that makes the object file(s) of a run depend on the
// source and every file it included, as compilers write them for a build to read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace asm180::depfile {

// A file name as make reads it in a rule: a blank or a tab after n backslashes as 2n + 1
// backslashes and itself, "#" as "\#" and "$" as "$$".
std::string makeEscaped(std::string_view name);

// Whether make can read the name at all: a line end in it would end the rule.
bool makeCanSpell(std::string_view name);

// "TARGETS: SOURCE INCLUDED..." with every name escaped, folded with " \" line ends before a
// line grows past 78 columns; with phony, an empty rule "FILE:" for each included file follows,
// so that make goes on when one of them is deleted. Lines end with LF.
std::string dependencyRule(const std::vector<std::string>& targets, const std::string& source,
                           const std::vector<std::string>& included, bool phony);

}  // namespace asm180::depfile
