// A resource module with labels chosen by the model tests: every catalog label is "L" and its
// resource id, except two pairs of equal labels (the lofted surfaces 215 and 223, the radii 13
// and 24) and one label left out (217), so the lookups by label can be watched exactly.
#include "platform/resource_table.h"

namespace {

constexpr ZvResourceString kStrings[] = {
    {11, u"L11"},     {12, u"L12"},       {13, u"Radius"},  {14, u"L14"},        {15, u"L15"},
    {16, u"L16"},     {17, u"L17"},       {18, u"L18"},     {19, u"L19"},        {20, u"L20"},
    {21, u"L21"},     {22, u"L22"},       {23, u"L23"},     {24, u"Radius"},     {25, u"L25"},
    {26, u"L26"},     {27, u"L27"},       {28, u"L28"},     {29, u"L29"},        {30, u"L30"},
    {31, u"L31"},     {32, u"L32"},       {33, u"L33"},     {34, u"L34"},        {35, u"L35"},
    {36, u"L36"},     {37, u"L37"},       {38, u"L38"},     {39, u"L39"},        {40, u"L40"},
    {41, u"L41"},     {42, u"L42"},       {43, u"L43"},     {44, u"L44"},        {45, u"L45"},
    {46, u"L46"},     {47, u"L47"},       {48, u"L48"},     {49, u"L49"},        {50, u"L50"},
    {51, u"L51"},     {52, u"L52"},       {53, u"L53"},     {54, u"L54"},        {55, u"L55"},
    {56, u"L56"},     {57, u"L57"},       {58, u"L58"},     {59, u"L59"},        {60, u"L60"},
    {61, u"L61"},     {62, u"L62"},       {63, u"L63"},     {64, u"L64"},        {65, u"L65"},
    {66, u"L66"},     {67, u"L67"},       {68, u"L68"},     {69, u"L69"},        {70, u"L70"},
    {71, u"L71"},     {72, u"L72"},       {73, u"L73"},     {74, u"L74"},        {75, u"L75"},
    {76, u"L76"},     {77, u"L77"},       {86, u"byblock"}, {87, u"red"},        {88, u"yellow"},
    {89, u"green"},   {90, u"cyan"},      {91, u"blue"},    {92, u"magenta"},    {93, u"white"},
    {94, u"bylayer"}, {119, u"by layer"}, {201, u"Type"},   {203, u"(working)"}, {204, u"L204"},
    {206, u"L206"},   {207, u"L207"},     {209, u"L209"},   {210, u"L210"},      {211, u"L211"},
    {212, u"L212"},   {213, u"L213"},     {214, u"L214"},   {215, u"Lofted"},    {216, u"L216"},
    {218, u"L218"},   {221, u"L221"},     {222, u"L222"},   {223, u"Lofted"},    {224, u"L224"},
    {225, u"L225"},   {226, u"L226"},     {227, u"L227"},   {228, u"L228"},      {229, u"L229"},
    {231, u"L231"},
};

constexpr ZvResourceTable kTable = {
    kZvResourceAbiVersion, kStrings, sizeof kStrings / sizeof kStrings[0], nullptr, 0,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZvResourceTable* zvGetResourceTable() {
    return &kTable;
}
