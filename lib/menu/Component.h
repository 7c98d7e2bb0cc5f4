// Something shown as text that can go out of date.
#pragma once

namespace classlib {

class Component {
 public:
  virtual ~Component() = default;

  // Brings the shown text up to date unless it is valid, and marks it valid.
  virtual void validate() = 0;
  // Marks the shown text out of date; a component inside a container
  // passes this on to the container.
  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
};

}  // namespace classlib
