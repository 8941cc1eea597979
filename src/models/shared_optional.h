#pragma once

#include <QSharedData>
#include <QSharedDataPointer>

#include <optional>
#include <type_traits>
#include <utility>

// An optional value kept behind one shared pointer: an absent value costs
// the pointer alone, where std::optional<QString> takes 32 bytes set or
// not. For the rarely set fields of a value kept by the tens of thousands
// (a task per memo line holds nine: at 20,000 tasks they made every copy of
// the list 3.8 MB larger). Reads as std::optional does; a copy shares the
// value, and a write through * or -> copies it first.
template<typename T>
class SharedOptional
{
public:
    using value_type = T;

    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(const T &value) : _d(new Box(value)) {}
    SharedOptional(T &&value) : _d(new Box(std::move(value))) {}
    SharedOptional(const std::optional<T> &value)
    {
        if (value)
            _d = new Box(*value);
    }
    SharedOptional(std::optional<T> &&value)
    {
        if (value)
            _d = new Box(std::move(*value));
    }
    // Whatever makes a T (a string literal for a QString, say).
    template<typename U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, T> && !std::is_same_v<std::remove_cvref_t<U>, SharedOptional>
                 && !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>
                 && !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && std::is_constructible_v<T, U &&>)
    SharedOptional(U &&value) : _d(new Box(T(std::forward<U>(value))))
    {
    }

    bool has_value() const { return bool(_d); }
    explicit operator bool() const { return bool(_d); }

    const T &operator*() const { return _d.constData()->value; }
    T &operator*() { return _d->value; }
    const T *operator->() const { return &_d.constData()->value; }
    T *operator->() { return &_d->value; }

    const T &value() const
    {
        if (!_d)
            throw std::bad_optional_access();
        return _d.constData()->value;
    }
    T &value()
    {
        if (!_d)
            throw std::bad_optional_access();
        return _d->value;
    }
    template<typename U>
    T value_or(U &&fallback) const
    {
        return _d ? _d.constData()->value : T(std::forward<U>(fallback));
    }

    void reset() { _d.reset(); }
    template<typename... Args>
    T &emplace(Args &&...args)
    {
        _d = new Box(T(std::forward<Args>(args)...));
        return _d->value;
    }

    operator std::optional<T>() const
    {
        if (!_d)
            return std::nullopt;
        return _d.constData()->value;
    }

    friend bool operator==(const SharedOptional &a, const SharedOptional &b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a.has_value() || *a == *b;
    }
    friend bool operator==(const SharedOptional &a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const SharedOptional &a, const T &b) { return a.has_value() && *a == b; }
    friend bool operator==(const SharedOptional &a, const std::optional<T> &b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a.has_value() || *a == *b;
    }

private:
    struct Box : QSharedData
    {
        explicit Box(T v) : value(std::move(v)) {}
        T value;
    };
    QSharedDataPointer<Box> _d;
};
