#pragma once

// Helpers shared by the benchmarks: the median of a run's figures, and the synthetic catalogue
// names (Latin and, about one in ten, Arabic words) that the list and search benchmarks generate.
#include <QByteArray>
#include <QString>

#include <random>
#include <vector>

namespace bench {

// The median (the mean of the two middle values for an even count); 0 for no values.
double median(std::vector<double> values);

// A title of 2–4 words, Arabic or Latin, as UTF-8, without a suffix.
QByteArray titleWords(std::mt19937& rng, bool arabic);

// One word of the same vocabulary, as the start of a search query is taken from it.
QString randomWord(std::mt19937& rng, bool arabic);

} // namespace bench
