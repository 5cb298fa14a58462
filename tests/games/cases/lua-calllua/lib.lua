-- Included from main.iet: keeps a table through pluto and reads it back.
function roundtrip(c)
  local t = {name = "kept", list = {1, 2, 3}}
  t.again = t.list
  local back = pluto.unpersist(pluto.persist(t))
  c:debug(back.name .. " " .. #back.list .. " " .. tostring(back.again == back.list))
end
