// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Built-in tables of the module: how Polish names letters, signs and keys.
#include "names.h"

namespace orvanta::sd {
namespace {

// character   spoken name
constexpr NameRow kCharacters[] = {
    {"a", "a"},          {"ą", "ą"},            {"b", "be"},          {"c", "ce"},
    {"ć", "cie"},        {"d", "de"},           {"e", "e"},           {"ę", "ę"},
    {"f", "ef"},         {"g", "gie"},          {"h", "ha"},          {"i", "i"},
    {"j", "jot"},        {"k", "ka"},           {"l", "el"},          {"ł", "eł"},
    {"m", "em"},         {"n", "en"},           {"ń", "eń"},          {"o", "o"},
    {"ó", "o z kreską"}, {"p", "pe"},           {"q", "ku"},          {"r", "er"},
    {"s", "es"},         {"ś", "eś"},           {"t", "te"},          {"u", "u"},
    {"v", "fał"},        {"w", "wu"},           {"x", "iks"},         {"y", "igrek"},
    {"z", "zet"},        {"ź", "ziet"},         {"ż", "żet"},
    {"0", "zero"},       {"1", "jeden"},        {"2", "dwa"},         {"3", "trzy"},
    {"4", "cztery"},     {"5", "pięć"},         {"6", "sześć"},       {"7", "siedem"},
    {"8", "osiem"},      {"9", "dziewięć"},
    {" ", "spacja"},     {".", "kropka"},       {",", "przecinek"},   {";", "średnik"},
    {":", "dwukropek"},  {"?", "pytajnik"},     {"!", "wykrzyknik"},  {"-", "minus"},
    {"+", "plus"},       {"=", "równa się"},    {"*", "gwiazdka"},    {"/", "ukośnik"},
    {"\\", "ukośnik odwrotny"},                 {"|", "kreska pionowa"},
    {"(", "nawias otwierający"},                {")", "nawias zamykający"},
    {"[", "nawias kwadratowy otwierający"},     {"]", "nawias kwadratowy zamykający"},
    {"{", "nawias klamrowy otwierający"},       {"}", "nawias klamrowy zamykający"},
    {"<", "mniejsze"},   {">", "większe"},      {"\"", "cudzysłów"},  {"'", "apostrof"},
    {"`", "grawis"},     {"~", "tylda"},        {"@", "małpa"},       {"#", "krzyżyk"},
    {"$", "dolar"},      {"%", "procent"},      {"^", "daszek"},      {"&", "ampersand"},
    {"_", "podkreślnik"}, {"\t", "tabulator"},  {"€", "euro"},        {"§", "paragraf"},
    {"°", "stopień"},    {"„", "cudzysłów otwierający"},              {"”", "cudzysłów zamykający"},
    {"–", "półpauza"},   {"—", "pauza"},        {"…", "wielokropek"},
};

// capital   small
constexpr NameRow kCapitals[] = {
    {"Ą", "ą"}, {"Ć", "ć"}, {"Ę", "ę"}, {"Ł", "ł"}, {"Ń", "ń"},
    {"Ó", "ó"}, {"Ś", "ś"}, {"Ź", "ź"}, {"Ż", "ż"},
};

// server's key name   spoken name
constexpr NameRow kKeys[] = {
    {"space", "spacja"},            {"underscore", "podkreślnik"},   {"double-quote", "cudzysłów"},
    {"alt", "alt"},                 {"control", "kontrol"},          {"hyper", "hiper"},
    {"meta", "meta"},               {"shift", "szift"},              {"super", "super"},
    {"backspace", "bekspejs"},      {"break", "brejk"},              {"delete", "dilit"},
    {"down", "strzałka w dół"},     {"end", "end"},                  {"enter", "enter"},
    {"escape", "eskejp"},           {"home", "hołm"},                {"insert", "insert"},
    {"left", "strzałka w lewo"},    {"menu", "menu"},                {"next", "strona w dół"},
    {"num-lock", "nam lok"},        {"pause", "pauza"},              {"print", "print skrin"},
    {"prior", "strona w górę"},     {"return", "enter"},             {"right", "strzałka w prawo"},
    {"scroll-lock", "skrol lok"},   {"tab", "tabulator"},            {"up", "strzałka w górę"},
    {"window", "klawisz windows"},  {"caps-lock", "kaps lok"},
    {"f1", "ef jeden"},             {"f2", "ef dwa"},                {"f3", "ef trzy"},
    {"f4", "ef cztery"},            {"f5", "ef pięć"},               {"f6", "ef sześć"},
    {"f7", "ef siedem"},            {"f8", "ef osiem"},              {"f9", "ef dziewięć"},
    {"f10", "ef dziesięć"},         {"f11", "ef jedenaście"},        {"f12", "ef dwanaście"},
    {"f13", "ef trzynaście"},       {"f14", "ef czternaście"},       {"f15", "ef piętnaście"},
    {"f16", "ef szesnaście"},       {"f17", "ef siedemnaście"},      {"f18", "ef osiemnaście"},
    {"f19", "ef dziewiętnaście"},   {"f20", "ef dwadzieścia"},       {"f21", "ef dwadzieścia jeden"},
    {"f22", "ef dwadzieścia dwa"},  {"f23", "ef dwadzieścia trzy"},  {"f24", "ef dwadzieścia cztery"},
    {"kp-*", "numeryczne razy"},    {"kp-+", "numeryczne plus"},     {"kp--", "numeryczne minus"},
    {"kp-.", "numeryczne kropka"},  {"kp-/", "numeryczne dzielenie"}, {"kp-enter", "numeryczne enter"},
    {"kp-0", "numeryczne zero"},    {"kp-1", "numeryczne jeden"},    {"kp-2", "numeryczne dwa"},
    {"kp-3", "numeryczne trzy"},    {"kp-4", "numeryczne cztery"},   {"kp-5", "numeryczne pięć"},
    {"kp-6", "numeryczne sześć"},   {"kp-7", "numeryczne siedem"},   {"kp-8", "numeryczne osiem"},
    {"kp-9", "numeryczne dziewięć"},
};

}  // namespace

// Hands out the constant tables from which spoken names are looked up, as views over static arrays
// that stay valid for the whole run. The lookup in names.cpp compares keys exactly and takes the
// first match, so a second row with the same key would not be reached. The character table holds
// small letters only: a capital is first turned into its small letter and then looked up here.
// Besides naming single characters, this table decides which signs speak_punctuation can read
// aloud, so a new sign row also changes how running text is spoken.
std::span<const NameRow> character_names() { return kCharacters; }
// Keys are matched whole and by exact case: "f1" gives "ef jeden", while "F1" finds no row and is
// spoken as it stands. Letters and digits need no rows, since a single character falls back to the
// character table: the "1" of "control_1" becomes "jeden". The six modifier words that speak_key
// accepts need their rows here, or they would be spoken untranslated inside a combination. Without
// its row, "kp-5" would come out as "kp 5".
std::span<const NameRow> key_names() { return kKeys; }
// Only the Polish letters are listed, because names.cpp works out A to Z by arithmetic. Both
// columns matter: is_letter searches the capital and the small one to keep these letters from
// being treated as signs. If the row for "Ć" were removed, "Ć" would no longer count as a capital,
// and a "ć" inside a word would be read out as "cie" when punctuation is spoken.
std::span<const NameRow> capital_letters() { return kCapitals; }

}  // namespace orvanta::sd
