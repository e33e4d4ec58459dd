// The bytes of objects, to compare what two runs leave to the bit.
#pragma once

#include <cstddef>
#include <string>

template <class T>
std::string bytes(const T* p, std::size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), sizeof(T) * n);
}
template <class T>
std::string bytes(const T& v)
{
    return bytes(&v, 1);
}
