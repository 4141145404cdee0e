// The seeded mutation the fuzz tests apply to their seed texts: one to four edits, each
// inserting, replacing or erasing one character drawn from the alphabet the caller gives.
#pragma once

#include <cstddef>
#include <random>
#include <string>

inline std::string Mutated(std::string Input, const std::string& Alphabet, std::mt19937& Random) {
    const int Edits = 1 + static_cast<int>(Random() % 4);
    for (int E = 0; E < Edits; ++E) {
        const char C = Alphabet[Random() % Alphabet.size()];
        const std::size_t At = Input.empty() ? 0 : Random() % (Input.size() + 1);
        switch (Random() % 3) {
        case 0:
            Input.insert(At, 1, C);
            break;
        case 1:
            if (At < Input.size())
                Input[At] = C;
            break;
        default:
            if (At < Input.size())
                Input.erase(At, 1);
            break;
        }
    }
    return Input;
}
