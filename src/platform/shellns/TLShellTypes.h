// Result codes, attribute bits and flags of the namespace, with the numbers
// the program's routines compare against.
#pragma once

#include <cstdint>

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
// A success code too: being 1, it passes SUCCEEDED, so only a comparison with S_OK tells the two
// apart.
constexpr HRESULT S_FALSE = 1;
// The literal is too large for int32_t; the cast wraps it to -2147467263, and that sign is what
// FAILED tests.
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
// Codes of the form 0x8007xxxx carry a Win32 error in the low 16 bits, here 0x57, which is 87.
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT E_FILE_NOT_FOUND = HRESULT(0x80070002); // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// Attributes of an item (GetAttributesOf)
constexpr uint32_t SFGAO_CANCOPY = 0x1;
constexpr uint32_t SFGAO_CANMOVE = 0x2;
constexpr uint32_t SFGAO_CANLINK = 0x4;
constexpr uint32_t SFGAO_CANRENAME = 0x10;
constexpr uint32_t SFGAO_CANDELETE = 0x20;
constexpr uint32_t SFGAO_DROPTARGET = 0x100;
constexpr uint32_t SFGAO_GHOSTED = 0x8000;
constexpr uint32_t SFGAO_LINK = 0x10000;
constexpr uint32_t SFGAO_SHARE = 0x20000;
constexpr uint32_t SFGAO_READONLY = 0x40000;
constexpr uint32_t SFGAO_HIDDEN = 0x80000;
constexpr uint32_t SFGAO_FILESYSANCESTOR = 0x10000000;
constexpr uint32_t SFGAO_FOLDER = 0x20000000;
constexpr uint32_t SFGAO_FILESYSTEM = 0x40000000;
// The top bit: keep masks in uint32_t, since in a signed 32-bit value this one turns negative.
constexpr uint32_t SFGAO_HASSUBFOLDER = 0x80000000;

// Name forms (GetDisplayNameOf)
constexpr uint32_t SHGDN_NORMAL = 0x0;
// Forms combine by OR, such as 0x8001 with SHGDN_FORPARSING; SHGDN_NORMAL is zero, so no mask test
// can find it.
constexpr uint32_t SHGDN_INFOLDER = 0x1;
constexpr uint32_t SHGDN_FOREDITING = 0x1000;
constexpr uint32_t SHGDN_FORADDRESSBAR = 0x4000;
constexpr uint32_t SHGDN_FORPARSING = 0x8000;

// What an enumeration lists (EnumObjects)
constexpr uint32_t SHCONTF_FOLDERS = 0x20;
constexpr uint32_t SHCONTF_NONFOLDERS = 0x40;
constexpr uint32_t SHCONTF_INCLUDEHIDDEN = 0x80;

// Drop effects and key states
constexpr uint32_t DROPEFFECT_NONE = 0;
// One bit per effect, so a set of allowed effects fits one mask: copy or move is 3.
constexpr uint32_t DROPEFFECT_COPY = 1;
constexpr uint32_t DROPEFFECT_MOVE = 2;
constexpr uint32_t DROPEFFECT_LINK = 4;
constexpr uint32_t MK_LBUTTON = 0x1;
constexpr uint32_t MK_RBUTTON = 0x2;
// Buttons and modifiers share one word, so test with &, not ==: Ctrl+Shift with the left button
// held is 0xD.
constexpr uint32_t MK_SHIFT = 0x4;
constexpr uint32_t MK_CONTROL = 0x8;
constexpr uint32_t MK_MBUTTON = 0x10;
constexpr uint32_t MK_ALT = 0x20;
