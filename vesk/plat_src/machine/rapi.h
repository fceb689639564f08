// The device link: the stand-in for a Windows Mobile device connected
// through ActiveSync. The link is present only when the registry store has
// the key HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows CE Services; the
// device's storage is then the host folder named by that key's value
// DeviceFolder (an absolute path). Device paths such as
// "\Application Data\vaultrix_ppc\ActiveSync" map below that folder with
// "\" as the separator; "." and ".." components are refused, so a device
// path never leaves the folder.
//
// Names cross to the device as the device's own 16-bit text: an 8-bit name
// is widened character by character (0x80 becomes U+20AC, 0x95 U+2022, any
// other byte b U+00bb) and stored on the host as the UTF-8 of that text; a
// device path of more than 499 characters is refused rather than cut short.
// Device names come back narrowed to the low byte of each 16-bit unit (at
// most 1000). A narrowed name that is not an acceptable file name is passed
// over.
#pragma once

#include "vesk/common/vesk_types.h"

// The registry key whose presence means the device link is installed.
constexpr const char* kRapiPresenceKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows CE Services";

// Files are copied in pieces of at most this many bytes.
constexpr int32_t kRapiChunk = 8192;

// Connects to the device. 0 when the link is installed and its device
// folder exists; 0xFFFF otherwise (the link is then left alone).
Err SYS_RapiConnect();

// Ends the connection. Safe when not connected.
void SYS_RapiDisconnect();

// The device's sync folder: "\Application Data\" followed by the text
// resource SYNC, or, when that is missing or empty, the program file's name
// without its folder and without ".exe" followed by "_ppc". At most
// size - 1 characters. Returns 0.
Err SYS_RapiDeviceFolder(char* buffer, int32_t size);

// Copies the device file or folder name inside deviceFolder into the local
// folder localParent of localVolume. A folder is copied only when it holds
// something: the local folder of that name is created and every file in it
// downloaded, and every subfolder in turn when withSubfolders is set. A
// file replaces the local file of that name; when a device read fails, the
// partial local file is deleted. 0 when everything asked for was copied;
// 0xFFFF when not connected, the device item is missing, or a copy failed
// (what was copied before stays).
Err SYS_RapiDownload(const char* deviceFolder, int16_t localVolume, const char* localParent,
                     const char* name, bool isFolder, bool withSubfolders);

// Copies the local file or folder name inside localParent of localVolume
// into deviceFolder on the device. A folder is created on the device and
// its files uploaded into it (its subfolders too when withSubfolders is
// set). A file replaces the device file of that name; a failed device write
// ends that file's copy. Device files without a local counterpart are left
// as they are. 0, or 0xFFFF as for SYS_RapiDownload.
Err SYS_RapiUpload(const char* deviceFolder, int16_t localVolume, const char* localParent,
                   const char* name, bool isFolder, bool withSubfolders);
