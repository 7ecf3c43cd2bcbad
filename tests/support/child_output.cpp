/*
 * Reads back what child processes leave on disk, so that tests can quote a log or inspect a JSON
 * file.
 */
#include "tests/support/child_output.hpp"

#include <fstream>
#include <sstream>
#include <vector>

namespace duel::test {

std::string TailOfFile(const std::filesystem::path& file, size_t lines) {
    std::ifstream in(file);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    std::ostringstream out;
    // With 50 lines and a limit of 40 it starts at 10. The comparison keeps the unsigned
    // subtraction from wrapping on shorter files.
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
        out << all[i] << "\n";
    return out.str();
}

std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    // With exceptions off, bad input yields a discarded value.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

}  // namespace duel::test
