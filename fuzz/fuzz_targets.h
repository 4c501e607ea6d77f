// The fuzz targets: each takes one input, runs a part of the program on it and checks what came
// out; a wrong result is reported on standard error and aborts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pwk::fuzz {

// Input: a mask of up to 12 bytes (its length in the first byte), then names separated by "/".
int mask_target(const uint8_t* data, std::size_t size);
// Input: the command tail, then after a zero byte the keys typed.
int command_line_target(const uint8_t* data, std::size_t size);
// Input: the value of PWK, then after a zero byte extensions to ask about, separated by "/".
int exclusions_target(const uint8_t* data, std::size_t size);
// Input: the keyword's length in the first byte, the keyword, then the data to scan.
int keyword_scan_target(const uint8_t* data, std::size_t size);
// Input: four-byte ncurses key codes and characters; the same bytes read as the keys curses
// gives the key decoder, and the times between them.
int key_decoder_target(const uint8_t* data, std::size_t size);
// Input: a disk image as the runs of its bytes that are not zero: its size in sectors of 512
// bytes (three bytes, least significant first), the partition to open (a byte, 0 to 7: 0 for
// the image itself or its first FAT partition), then runs of a four-byte offset, a two-byte
// length and that many bytes.
int fat_image_target(const uint8_t* data, std::size_t size);
// Input: a CD image as the runs of its bytes that are not zero: its size in sectors of 2,048
// bytes (two bytes, least significant first), then runs of a four-byte offset, a two-byte
// length and that many bytes.
int iso_image_target(const uint8_t* data, std::size_t size);
// Input: an image file as the runs of its bytes that are not zero: its size in sectors of 512
// bytes (three bytes, least significant first), then the bytes it has past them (a byte),
// then runs as for fat_image_target.
int disk_content_target(const uint8_t* data, std::size_t size);

// Reports a wrong result and aborts.
[[noreturn]] void finding(const char* what);

}  // namespace pwk::fuzz
