package com.example.empty {
// A library movie with one class and nothing to call.
public class Empty {
  public function Empty() {}
}
}
