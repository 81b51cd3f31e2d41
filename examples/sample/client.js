async function loadProduct(id) {
  const response = await fetch('/api/products/' + id);
  return response.json();
}

async function loadAll() {
  const response = await fetch(`/api/products`);
  return response.json();
}
