// SPDX-FileCopyrightText: 2026 The Orvanta developers
// SPDX-License-Identifier: LGPL-2.1-or-later
//
// The words said for units, currencies, abbreviations and ordinals.  All
// texts are UTF-8.
#include "spoken_numbers_tables.h"

namespace orvanta {
namespace {

// Holds the Polish wording that number reading picks from: nouns for units and currencies in four
// count forms, expansions of abbreviations, and the pieces from which ordinals and shortened
// adjectives are put together. The nouns and rows are private constants, and const spans or fixed
// arrays hand them out under the names the header declares. Several tables depend on row order,
// with narrow rows standing before the general ones. An ordinal is found in two steps: the word
// before the numeral gives a case, the number gives a stem with its declension, and declension and
// case together select the ending. No row is written to after start-up.
constexpr UnitKind plain = UnitKind::plain;
// Marks the rows for tys., mln and mld, whose own noun follows the number while the unit behind
// them no longer does. "2 zł" takes the 2-4 form "złote", but in "2 tys. zł" the 2 governs
// "tysiące" and the currency goes to its genitive plural, "złotych".
constexpr UnitKind mult = UnitKind::multiplier;
// Only rows of this kind fill the hundredths column, so a new currency needs both the kind and the
// noun for its small coin. The row "gr" is plain although it is money, because nothing smaller is
// counted in it.
constexpr UnitKind money = UnitKind::money;
// Fills the hundredths column of every row that is not money. The empty braces value-initialise
// all four forms to empty views, so this entry means that the unit has no hundredths, not that
// they are silent.
constexpr CountForms none{};
// The order is that of CountForms: 1 grosz, 2 grosze, 5 groszy, 0,5 grosza. The noun serves twice,
// as the counted unit of the row "gr" and as the hundredths of "zł" and "PLN". With "3,50 zł" the
// whole part 3 takes "złote", and the 50 is counted separately and takes "groszy".
constexpr CountForms grosz{"grosz", "grosze", "groszy", "grosza"};
// Shared by the euro and dollar rows, both as signs and as letter codes, so a changed form here is
// heard in four rows. "2,05 €" has 5 hundredths and needs the third form, "centów", while the euro
// noun itself is the same in all four forms.
constexpr CountForms cent{"cent", "centy", "centów", "centa"};
// Used as the hundredths of "£" alone; no row makes it a unit that can be written after a number
// by itself. "1,02 £" needs the first form of the pound, "funt", and the second form here,
// "pensy".
constexpr CountForms pens{"pens", "pensy", "pensów", "pensa"};
// Only the first word changes with the count; "Celsjusza" is a genitive and stays fixed, so both
// words are stored together in each form. Four rows share this noun because the sign is written in
// several ways: with the degree sign, with a blank after it, with the ordinal indicator º that
// looks like it, and as the single character ℃. A correction made here reaches all of them.
constexpr CountForms celsius{"stopień Celsjusza", "stopnie Celsjusza", "stopni Celsjusza", "stopnia Celsjusza"};
// Built like the Celsius noun, with a fixed genitive after the declined word, and shared by the
// spellings with and without a blank. The bare "°" has a row of its own with the same four forms
// of "stopień" and no scale name, so a change to that word has to be made in three places.
constexpr CountForms fahrenheit{"stopień Fahrenheita", "stopnie Fahrenheita", "stopni Fahrenheita", "stopnia Fahrenheita"};
// The second and fourth forms are both "godziny", since the nominative plural and the genitive
// singular of this noun coincide; the repetition is needed, as each position is chosen by a
// different rule. This noun is for "godz." after a number, as in "5 godz."; before a number, as in
// "godz. 5", the abbreviation rows supply the word and its case.
constexpr CountForms hour{"godzina", "godziny", "godzin", "godziny"};
// Shared by "min" and "min.". Both spellings need a row because the dot is part of the sign as
// written. 22 takes "minuty" like 2, but 12 takes "minut", as the numbers 12 to 14 belong with the
// third form.
constexpr CountForms minute{"minuta", "minuty", "minut", "minuty"};
// Shared by "s" and "sek.". The letter also occurs in the abbreviation table as "s.", which stands
// for "strona" when a number follows it, so "5 s" and "s. 5" find their words in different tables.
// "ms" spells out its own forms and does not follow changes made here.
constexpr CountForms second{"sekunda", "sekundy", "sekund", "sekundy"};
// Shared by "tys." and "tys", both multipliers. After a number the noun is counted: "1 tys." takes
// "tysiąc", "3 tys." "tysiące" and "1,5 tys." "tysiąca". The abbreviation table has a "tys." too,
// always "tysięcy", which has no number to agree with.
constexpr CountForms thousand{"tysiąc", "tysiące", "tysięcy", "tysiąca"};

// sign      1                    2-4                    5+, 12-14             fraction               kind   prefix hundredths
constexpr UnitRow units[] = {
    {"zł",     {"złoty",             "złote",               "złotych",             "złotego"},             money, false, grosz},
    {"PLN",    {"złoty",             "złote",               "złotych",             "złotego"},             money, false, grosz},
    {"gr",     grosz,                                                                                      plain, false, none},
    {"€",      {"euro",              "euro",                "euro",                "euro"},                money, true,  cent},
    {"EUR",    {"euro",              "euro",                "euro",                "euro"},                money, false, cent},
    {"$",      {"dolar",             "dolary",              "dolarów",             "dolara"},              money, true,  cent},
    {"USD",    {"dolar",             "dolary",              "dolarów",             "dolara"},              money, false, cent},
    {"£",      {"funt",              "funty",               "funtów",              "funta"},               money, true,  pens},
    {"%",      {"procent",           "procent",             "procent",             "procent"},             plain, false, none},
    {"‰",      {"promil",            "promile",             "promili",             "promila"},             plain, false, none},
    {"°C",     celsius,                                                                                    plain, false, none},
    {"° C",    celsius,                                                                                    plain, false, none},
    {"ºC",     celsius,                                                                                    plain, false, none},
    {"℃",      celsius,                                                                                    plain, false, none},
    {"°F",     fahrenheit,                                                                                 plain, false, none},
    {"° F",    fahrenheit,                                                                                 plain, false, none},
    {"°",      {"stopień",           "stopnie",             "stopni",              "stopnia"},             plain, false, none},
    {"km/h",   {"kilometr na godzinę", "kilometry na godzinę", "kilometrów na godzinę", "kilometra na godzinę"}, plain, false, none},
    {"m/s",    {"metr na sekundę",   "metry na sekundę",    "metrów na sekundę",   "metra na sekundę"},    plain, false, none},
    {"km²",    {"kilometr kwadratowy", "kilometry kwadratowe", "kilometrów kwadratowych", "kilometra kwadratowego"}, plain, false, none},
    {"m²",     {"metr kwadratowy",   "metry kwadratowe",    "metrów kwadratowych", "metra kwadratowego"},  plain, false, none},
    {"m³",     {"metr sześcienny",   "metry sześcienne",    "metrów sześciennych", "metra sześciennego"},  plain, false, none},
    {"cm²",    {"centymetr kwadratowy", "centymetry kwadratowe", "centymetrów kwadratowych", "centymetra kwadratowego"}, plain, false, none},
    {"cm³",    {"centymetr sześcienny", "centymetry sześcienne", "centymetrów sześciennych", "centymetra sześciennego"}, plain, false, none},
    {"km",     {"kilometr",          "kilometry",           "kilometrów",          "kilometra"},           plain, false, none},
    {"m",      {"metr",              "metry",               "metrów",              "metra"},               plain, false, none},
    {"cm",     {"centymetr",         "centymetry",          "centymetrów",         "centymetra"},          plain, false, none},
    {"mm",     {"milimetr",          "milimetry",           "milimetrów",          "milimetra"},           plain, false, none},
    {"kg",     {"kilogram",          "kilogramy",           "kilogramów",          "kilograma"},           plain, false, none},
    {"dag",    {"dekagram",          "dekagramy",           "dekagramów",          "dekagrama"},           plain, false, none},
    {"g",      {"gram",              "gramy",               "gramów",              "grama"},               plain, false, none},
    {"mg",     {"miligram",          "miligramy",           "miligramów",          "miligrama"},           plain, false, none},
    {"l",      {"litr",              "litry",               "litrów",              "litra"},               plain, false, none},
    {"ml",     {"mililitr",          "mililitry",           "mililitrów",          "mililitra"},           plain, false, none},
    {"h",      hour,                                                                                       plain, false, none},
    {"godz.",  hour,                                                                                       plain, false, none},
    {"min",    minute,                                                                                     plain, false, none},
    {"min.",   minute,                                                                                     plain, false, none},
    {"s",      second,                                                                                     plain, false, none},
    {"sek.",   second,                                                                                     plain, false, none},
    {"ms",     {"milisekunda",       "milisekundy",         "milisekund",          "milisekundy"},         plain, false, none},
    {"kB",     {"kilobajt",          "kilobajty",           "kilobajtów",          "kilobajta"},           plain, false, none},
    {"KB",     {"kilobajt",          "kilobajty",           "kilobajtów",          "kilobajta"},           plain, false, none},
    {"MB",     {"megabajt",          "megabajty",           "megabajtów",          "megabajta"},           plain, false, none},
    {"GB",     {"gigabajt",          "gigabajty",           "gigabajtów",          "gigabajta"},           plain, false, none},
    {"TB",     {"terabajt",          "terabajty",           "terabajtów",          "terabajta"},           plain, false, none},
    {"KiB",    {"kibibajt",          "kibibajty",           "kibibajtów",          "kibibajta"},           plain, false, none},
    {"MiB",    {"mebibajt",          "mebibajty",           "mebibajtów",          "mebibajta"},           plain, false, none},
    {"GiB",    {"gibibajt",          "gibibajty",           "gibibajtów",          "gibibajta"},           plain, false, none},
    {"Hz",     {"herc",              "herce",               "herców",              "herca"},               plain, false, none},
    {"kHz",    {"kiloherc",          "kiloherce",           "kiloherców",          "kiloherca"},           plain, false, none},
    {"MHz",    {"megaherc",          "megaherce",           "megaherców",          "megaherca"},           plain, false, none},
    {"GHz",    {"gigaherc",          "gigaherce",           "gigaherców",          "gigaherca"},           plain, false, none},
    {"kW",     {"kilowat",           "kilowaty",            "kilowatów",           "kilowata"},            plain, false, none},
    {"kWh",    {"kilowatogodzina",   "kilowatogodziny",     "kilowatogodzin",      "kilowatogodziny"},     plain, false, none},
    {"KM",     {"koń mechaniczny",   "konie mechaniczne",   "koni mechanicznych",  "konia mechanicznego"}, plain, false, none},
    {"szt.",   {"sztuka",            "sztuki",              "sztuk",               "sztuki"},              plain, false, none},
    {"r.",     {"roku",              "roku",                "roku",                "roku"},                plain, false, none},
    {"tys.",   thousand,                                                                                   mult,  false, none},
    {"tys",    thousand,                                                                                   mult,  false, none},
    {"mln",    {"milion",            "miliony",             "milionów",            "miliona"},             mult,  false, none},
    {"mld",    {"miliard",           "miliardy",            "miliardów",           "miliarda"},            mult,  false, none},
};

// Prepositions after which a street, an avenue or an hour is not in the nominative.
constexpr std::string_view place_prepositions = "przy na z ze do od u o po obok koło wzdłuż naprzeciw";

// written      spoken                                   needs          may end  only after
constexpr AbbreviationRow abbreviations[] = {
    {"m.in.",       "między innymi",                          Needs::any,    false, ""},
    {"np.",         "na przykład",                            Needs::any,    false, ""},
    {"itd.",        "i tak dalej",                            Needs::any,    true,  ""},
    {"itp.",        "i tym podobne",                          Needs::any,    true,  ""},
    {"tzn.",        "to znaczy",                              Needs::any,    false, ""},
    {"tj.",         "to jest",                                Needs::any,    false, ""},
    {"ds.",         "do spraw",                               Needs::any,    false, ""},
    {"wg.",         "według",                                 Needs::any,    false, ""},
    {"wg",          "według",                                 Needs::any,    false, ""},
    {"cdn.",        "ciąg dalszy nastąpi",                    Needs::any,    true,  ""},
    {"pt.",         "pod tytułem",                            Needs::any,    false, ""},
    {"zob.",        "zobacz",                                 Needs::any,    false, ""},
    {"por.",        "porównaj",                               Needs::any,    false, ""},
    {"jw.",         "jak wyżej",                              Needs::any,    true,  ""},
    {"ang.",        "angielskiego",                           Needs::any,    false, "od z ze"},
    {"ang.",        "po angielsku",                           Needs::any,    false, ""},
    {"ew.",         "ewentualnie",                            Needs::any,    false, ""},
    {"bm.",         "bieżącego miesiąca",                     Needs::any,    true,  ""},
    {"br.",         "bieżącego roku",                         Needs::any,    true,  ""},
    {"p.n.e.",      "przed naszą erą",                        Needs::any,    true,  ""},
    {"n.e.",        "naszej ery",                             Needs::any,    true,  ""},
    {"sp. z o.o.",  "spółka z ograniczoną odpowiedzialnością", Needs::any,   true,  ""},
    {"tys.",        "tysięcy",                                Needs::any,    true,  ""},
    {"mln",         "milionów",                               Needs::any,    false, ""},
    {"mld",         "miliardów",                              Needs::any,    false, ""},
    {"ok.",         "około",                                  Needs::number, false, ""},
    {"nr.",         "numer",                                  Needs::number, false, ""},
    {"nr",          "numer",                                  Needs::number, false, ""},
    {"str.",        "strona",                                 Needs::number, false, ""},
    {"s.",          "strona",                                 Needs::number, false, ""},
    {"pkt.",        "punkt",                                  Needs::number, false, ""},
    {"pkt",         "punkt",                                  Needs::number, false, ""},
    {"art.",        "artykuł",                                Needs::number, false, ""},
    {"ust.",        "ustęp",                                  Needs::number, false, ""},
    {"poz.",        "pozycja",                                Needs::number, false, ""},
    {"tel.",        "telefon",                                Needs::number, false, ""},
    {"dn.",         "dnia",                                   Needs::number, false, ""},
    {"godz.",       "godzinie",                               Needs::number, false, "o po"},
    {"godz.",       "godziny",                                Needs::number, false, "od do z ze około koło ok"},
    {"godz.",       "godziną",                                Needs::number, false, "przed"},
    {"godz.",       "godzina",                                Needs::number, false, ""},
    {"ul.",         "ulicy",                                  Needs::name,   false, place_prepositions},
    {"ul.",         "ulica",                                  Needs::name,   false, ""},
    {"al.",         "alei",                                   Needs::name,   false, place_prepositions},
    {"al.",         "aleja",                                  Needs::name,   false, ""},
    {"pl.",         "placu",                                  Needs::name,   false, place_prepositions},
    {"pl.",         "plac",                                   Needs::name,   false, ""},
    {"im.",         "imienia",                                Needs::name,   false, ""},
    {"prof.",       "profesor",                               Needs::name,   false, ""},
    {"dr.",         "doktor",                                 Needs::name,   false, ""},
    {"dr",          "doktor",                                 Needs::name,   false, ""},
    {"hab.",        "habilitowany",                           Needs::name,   false, ""},
    {"inż.",        "inżynier",                               Needs::name,   false, ""},
    {"mgr.",        "magister",                               Needs::name,   false, ""},
    {"mgr",         "magister",                               Needs::name,   false, ""},
    {"doc.",        "docent",                                 Needs::name,   false, ""},
    {"ks.",         "ksiądz",                                 Needs::name,   false, ""},
    {"gen.",        "generał",                                Needs::name,   false, ""},
    {"płk",         "pułkownik",                              Needs::name,   false, ""},
    {"mjr",         "major",                                  Needs::name,   false, ""},
    {"kpt.",        "kapitan",                                Needs::name,   false, ""},
};

// written   stem
constexpr AdjectiveRow adjectives[] = {
    {"tzw.",    "tak zwan"},
    {"ww.",     "wyżej wymienion"},
};

// the next word ends with   the adjective ends with   (first match wins)
constexpr AdjectiveEnding endings[] = {
    {"ego", "ego"}, {"emu", "emu"}, {"ymi", "ymi"}, {"imi", "ymi"}, {"ami", "ymi"},
    {"ych", "ych"}, {"ich", "ych"}, {"ów",  "ych"}, {"ym",  "ym" }, {"im",  "ym" },
    {"em",  "ym" }, {"om",  "ym" }, {"ej",  "ej" }, {"ą",   "ą"  }, {"a",   "a"  },
    {"e",   "e"  }, {"o",   "e"  }, {"u",   "ego"}, {"",    "y"  },
};

// word to be read as a regnal name's case   whole word  case
constexpr NameCase names[] = {
    {"Elżbieta",   true,  OrdinalCase::f_nom}, {"Katarzyna",  true,  OrdinalCase::f_nom},
    {"Wiktoria",   true,  OrdinalCase::f_nom}, {"Maria",      true,  OrdinalCase::f_nom},
    {"Anna",       true,  OrdinalCase::f_nom}, {"Izabela",    true,  OrdinalCase::f_nom},
    {"Krystyna",   true,  OrdinalCase::f_nom}, {"Jadwiga",    true,  OrdinalCase::f_nom},
    {"Małgorzata", true,  OrdinalCase::f_nom}, {"Joanna",     true,  OrdinalCase::f_nom},
    {"Część",      true,  OrdinalCase::f_nom}, {"Księga",     true,  OrdinalCase::f_nom},
    {"Scena",      true,  OrdinalCase::f_nom}, {"Seria",      true,  OrdinalCase::f_nom},
    {"Faza",       true,  OrdinalCase::f_nom}, {"Liga",       true,  OrdinalCase::f_nom},
    {"Wojna",      true,  OrdinalCase::f_nom}, {"Utopia",     true,  OrdinalCase::f_nom},
    {"Elżbiety",   true,  OrdinalCase::f_gen}, {"Katarzyny",  true,  OrdinalCase::f_gen},
    {"Wiktorii",   true,  OrdinalCase::f_gen}, {"Marii",      true,  OrdinalCase::f_gen},
    {"Anny",       true,  OrdinalCase::f_gen}, {"Izabeli",    true,  OrdinalCase::f_gen},
    {"Krystyny",   true,  OrdinalCase::f_gen}, {"Jadwigi",    true,  OrdinalCase::f_gen},
    {"Małgorzaty", true,  OrdinalCase::f_gen}, {"Joanny",     true,  OrdinalCase::f_gen},
    {"Części",     true,  OrdinalCase::f_gen}, {"Księgi",     true,  OrdinalCase::f_gen},
    {"Sceny",      true,  OrdinalCase::f_gen}, {"Serii",      true,  OrdinalCase::f_gen},
    {"Fazy",       true,  OrdinalCase::f_gen}, {"Ligi",       true,  OrdinalCase::f_gen},
    {"Wojny",      true,  OrdinalCase::f_gen},
    {"Radio",      true,  OrdinalCase::n_nom}, {"Studio",     true,  OrdinalCase::n_nom},
    {"Królestwo",  true,  OrdinalCase::n_nom}, {"Cesarstwo",  true,  OrdinalCase::n_nom},
    {"Kuba",       true,  OrdinalCase::m_nom}, {"Jerzego",    true,  OrdinalCase::m_gen},
    {"owi",        false, OrdinalCase::m_dat}, {"em",         false, OrdinalCase::m_loc},
    {"Pawle",      true,  OrdinalCase::m_loc}, {"ie",         false, OrdinalCase::m_loc},
    {"rze",        false, OrdinalCase::m_loc}, {"ego",        false, OrdinalCase::m_gen},
    // A name in -a is a king in the genitive (Pawła, Henryka) more often
    // than a woman: the women who reigned are listed above.
    {"a",          false, OrdinalCase::m_gen},
};

// Capitalised words after which a numeral is a month or a list mark.
constexpr std::string_view non_names[] = {
    "Od", "Do", "Na", "Po", "Za", "Przed", "Nad", "Pod", "We", "Ze", "Co", "To", "Ten", "Ta", "Te",
    "Pan", "Pani", "Jest", "Ale", "Lub", "Oraz", "Albo", "Czy", "Nie", "Tak", "Dnia", "Dzień",
};

}  // namespace

// The span takes its length from the array, so a new row needs no count elsewhere. It refers to
// the array without copying; both have static storage, as do the literals behind the views, so
// references to rows stay valid for the whole run. Row order does not put longer signs first
// throughout: "kW" stands before "kWh" and "min" before "min.", so position alone does not tell
// which sign is the longest match. Lengths are in bytes, not letters: "zł" has 3.
const std::span<const UnitRow> unit_rows{units};
// Several rows may share one spelling and differ in the words they must follow. The restricted
// ones come first and the one with an empty `after` last, so that a search from the top meets the
// fallback only when no preposition fits: "o godz. 5" gives "godzinie", "przed godz. 5" "godziną",
// and without a preposition it is "godzina". Keep this order when adding a case. The words in
// `after` are parted by single blanks.
const std::span<const AbbreviationRow> abbreviation_rows{abbreviations};
// The stems stop before the case ending and are completed from adjective_endings: "tzw. klubu"
// gives "tak zwan" + "ego". Those endings are of the hard pattern ("y", "ego", "ym"), so a new
// stem must be one that takes them; a stem in k or g would need "i" in the place of "y".
const std::span<const AdjectiveRow> adjective_abbreviations{adjectives};
// Order decides the result. "ego" must precede "o" and "emu" must precede "u", or the shorter
// ending would catch the word first: "nowego" would get "e" instead of "ego". The empty ending
// fits any word and therefore has to stay last; it guarantees a result, so "tzw. klub" falls
// through to "y" and becomes "tak zwany".
const std::span<const AdjectiveEnding> adjective_endings{endings};
// Whole words come before the bare endings, because the last row takes any word in -a as a
// masculine genitive. "Elżbieta" is caught earlier as a feminine nominative and gives "druga",
// while "Pawła" reaches the last row and gives "drugiego". A new feminine name must therefore be
// entered above the endings, once for each case. "Pawle" is listed whole since it ends in none of
// them. Instrumentals such as "Karolem" share the locative entry, as the ordinal is "drugim" in
// both cases.
const std::span<const NameCase> name_cases{names};
// These words have to be ruled out separately, because some of them would also fit an ending in
// name_cases: "Na", "Za" and "Dnia" end in -a like a king's genitive, and "Nie" ends in -ie like a
// locative. Without this list the numeral in "Dnia V" could pass for a regnal one.
const std::span<const std::string_view> not_names{non_names};

// stem          declension            number
constexpr OrdinalStem ordinal_ones[10] = {
    {"",         Declension::hard},   // 0, unused
    {"pierwsz",  Declension::hard},   // 1
    {"drug",     Declension::velar},  // 2
    {"trzec",    Declension::soft},   // 3
    {"czwart",   Declension::hard},   // 4
    {"piąt",     Declension::hard},   // 5
    {"szóst",    Declension::hard},   // 6
    {"siódm",    Declension::hard},   // 7
    {"ósm",      Declension::hard},   // 8
    {"dziewiąt", Declension::hard},   // 9
};

// The index is the number less 10, so 14 is at [4]: "czternast" + "y" is "czternasty", and with
// the masculine genitive "czternastego". Each of these numbers is a single word with one ending,
// which is why they have whole stems here and are not joined from a ten and a one. All ten are
// hard and use the first row of ordinal_endings.
constexpr OrdinalStem ordinal_teens[10] = {
    {"dziesiąt",     Declension::hard},  // 10
    {"jedenast",     Declension::hard},  // 11
    {"dwunast",      Declension::hard},  // 12
    {"trzynast",     Declension::hard},  // 13
    {"czternast",    Declension::hard},  // 14
    {"piętnast",     Declension::hard},  // 15
    {"szesnast",     Declension::hard},  // 16
    {"siedemnast",   Declension::hard},  // 17
    {"osiemnast",    Declension::hard},  // 18
    {"dziewiętnast", Declension::hard},  // 19
};

// The index is the tens digit; the first two entries only keep 20 at [2], where "dwudziest" + "y"
// gives "dwudziesty". There is no [3], so a number from 30 up has no stem and must not be looked
// up. A larger table needs the bound changed in the header's declaration as well, since the two
// must agree to compile. The declaration order of Declension and OrdinalCase fixes the rows and
// columns of ordinal_endings; velar and soft differ there only in the feminine nominative, "druga"
// against "trzecia".
constexpr OrdinalStem ordinal_tens[3] = {
    {"",          Declension::hard},  // unused
    {"",          Declension::hard},  // unused (the teens)
    {"dwudziest", Declension::hard},  // 20
};

// m. nom.  m. gen.  m. dat.  m. loc.  f. nom.  f. gen.  n. nom.
constexpr std::string_view ordinal_endings[3][static_cast<int>(OrdinalCase::count)] = {
    {"y",     "ego",    "emu",    "ym",     "a",      "ej",     "e" },   // hard: pierwszy
    {"i",     "iego",   "iemu",   "im",     "a",      "iej",    "ie"},   // velar: drugi
    {"i",     "iego",   "iemu",   "im",     "ia",     "iej",    "ie"},   // soft: trzeci
};

}  // namespace orvanta
